#pragma once
// The pieces of a run's log in its two flavours (plain text and HTML), the joining of the
// whole log and the log file writer.
//
// Threads: a worker appends only to its own section; the header and footer are written by
// the UI thread before the workers start and after they have ended. Text is UTF-8; line
// ends are CR LF except the very last line of an HTML log.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log_section.h"
#include "platform/error.h"

namespace engine {
class CDownloadInfo;
class CDownloadRun;
}  // namespace engine

namespace engine::dllog {

// Resume notes of the result cells (HTML only).
enum ResumeNote { kNoNote = 0, kNoteServerUnsupported = 1, kNoteContentMismatch = 2 };

// Where a piece goes: a string (a header, a row) or a worker's section.
class Out {
public:
    Out(std::string* text) : text_(text) {}
    Out(LogSection* section) : section_(section) {}
    Out& operator+=(std::string_view piece);

private:
    std::string* text_ = nullptr;
    LogSection* section_ = nullptr;
};

std::string_view CellPrefix(bool html);
std::string_view CellSuffix(bool html);
std::string_view RowEnd(bool html);
std::string_view LineBreak(bool html);
inline constexpr std::string_view kSeparator =
    "--------------------------------------------------------------\r\n";

// `now` (seconds since 1970) in local time with a strftime pattern.
std::string FormatLocalTime(const char* pattern, int64_t now);

// Escapes & < > " ' so that outside text (URLs, file names) cannot add markup.
std::string HtmlEscape(std::string_view text);

// "<h2>text</h2>" or the text, as a line.
void AppendHeading(Out out, bool html, std::string_view text);
// Replaces the run's log header (comment and save folder) and empties its footer.
void BuildHeader(CDownloadRun* run, bool html);
// Starts the worker's section anew with its opening line, in a file under folder (the save
// folder; empty: the runtime folder).
void StartSection(CDownloadInfo* info, bool html, const std::string& folder = {});
// `now` is seconds since 1970; times are written in local time.
void AppendStartLine(Out section, bool html, int64_t now);
void AppendTableStart(Out section, bool html);
void AppendRowStart(Out section, bool html, std::string_view url);
void AppendMessageCell(Out section, bool html, std::string_view message);
// For the messages that carry their own placeholders ("%sキャンセル%s" and the like): the
// first "%s" becomes the cell prefix, the second the cell suffix.
void AppendPatternCell(Out section, bool html, std::string_view pattern);
void AppendRetryContinuation(Out section, bool html, std::string_view url);
void AppendNoResumeNeeded(Out section, bool html, std::string_view link);

struct ResultCells {
    std::string link;         // the link name, or the local path outside the save folder
    int64_t transferred = 0;  // bytes received by this transfer
    int64_t in_file = 0;      // bytes in the file
    bool resumed = false;
    int64_t resume_offset = 0;
    ResumeNote note = kNoNote;
    double speed = 0;  // KB/s
};
void AppendResultCells(Out section, bool html, const ResultCells& cells);
void AppendRowEnd(Out section, bool html);
// End time and outcome line when the worker ends.
void AppendSummary(Out section, bool html, int64_t now, std::string_view outcome);
// Closes the section of a worker that had to be stopped by force, and sets its message.
void AppendForcedStop(CDownloadInfo* info, bool html, int64_t now);

// The workers' sections in slot order: what the log viewer of the last run shows.
std::string JoinedSections(const std::vector<const CDownloadInfo*>& workers);
// Header, the sections in worker order, footer.
std::string WholeLog(const CDownloadRun& run, const std::vector<const CDownloadInfo*>& workers,
                     bool html);
// WholeLog written as WriteLogFile writes a text into the run's save folder, the sections
// read back from their files piece by piece.
[[nodiscard]] bool WriteWholeLog(const CDownloadRun& run,
                                 const std::vector<const CDownloadInfo*>& workers, bool html,
                                 std::string* path, platform::Error* error);

// Writes text into folder (ending in "/") under the first free name "_Rakuda%02d.log" or
// "_RKLog%02d.html" (00 to 98, claimed by exclusive creation, so two writers never share
// a file); when 00 to 98 are taken, 99 is replaced. *path (may be null) gets the file's
// path; false with *error (kSystem).
[[nodiscard]] bool WriteLogFile(bool html, const std::string& folder, std::string_view text,
                                std::string* path, platform::Error* error);
// Creates or truncates path and writes text (the viewer's save); false with *error (kSystem).
[[nodiscard]] bool WriteTextFile(const std::string& path, std::string_view text,
                                 platform::Error* error);

}  // namespace engine::dllog

/*
 * Builds a run's log in plain text or HTML and writes it out. Within a worker's section the HTML
 * nesting sets the order of calls: StartSection, AppendStartLine, AppendTableStart, then for each
 * row AppendRowStart, a cell function and AppendRowEnd, and last AppendSummary, or
 * AppendForcedStop from inside an open row. Sections are later read back piece by piece between
 * the run's header and footer. The same reading code feeds either a string for viewing or a file
 * descriptor for saving, so both get the same text.
 */
#include "engine/download_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <functional>

#include "engine/download_info.h"
#include "engine/download_run.h"
#include "engine/local_file.h"
#include "engine/text_format.h"
#include "platform/write_all.h"

namespace engine::dllog {

namespace {

constexpr std::string_view kCancelledMessage = "途中でキャンセルされました";

// "<a href="URL">URL</a>" with the text escaped for both places.
std::string Anchor(std::string_view target) {
    // Escaped once and used twice: the quotes are escaped too, so the result can stand inside the
    // href value as well as between the tags.
    std::string escaped = HtmlEscape(engine::ShownText(target));
    return "<a href=\"" + escaped + "\">" + escaped + "</a>";
}

}  // namespace

// strftime returns 0 when the result and its terminator do not fit into the buffer, so a pattern
// that expands past 127 bytes gives an empty string rather than a cut one.
std::string FormatLocalTime(const char* pattern, int64_t now) {
    std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[128];
    size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
    return std::string(buffer, n);
}

// A row has four columns and AppendRowStart fills the first with the URL, so a message spans the
// other three. Text logs have no cells and get an empty string.
std::string_view CellPrefix(bool html) {
    return html ? "<td colspan=3>" : "";
}

std::string_view CellSuffix(bool html) {
    return html ? "</td>" : "";
}

std::string_view RowEnd(bool html) {
    return html ? "</tr>\r\n" : "\r\n";
}

std::string_view LineBreak(bool html) {
    return html ? "<br>\r\n" : "\r\n";
}

// Works byte by byte, which suits UTF-8 because the bytes of multibyte characters never equal
// these ASCII ones. A single pass keeps the ampersands it adds from being escaped again: "a<b&c"
// becomes "a&lt;b&amp;c".
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void AppendHeading(Out out, bool html, std::string_view text) {
    out += html ? "<h2>" : "";
    out += text;
    out += html ? "</h2>\r\n" : "\r\n";
}

// Reads log_comment and save_folder, so both must be set before. The HTML header leaves the body
// element open; ReadWholeLog closes it after the footer.
void BuildHeader(CDownloadRun* run, bool html) {
    std::string& h = run->log_header;
    // Neither may forge a line of the log.
    const std::string comment = engine::ShownComment(run->log_comment);
    const std::string folder = engine::ShownText(run->save_folder);
    if (html) {
        h = "<html><head>\r\n"
            "<META HTTP-EQUIV=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
            "<title>Rakuda Logファイル</title></head>\r\n"
            "<body bgcolor=#CCCCCC>\r\n<h3>";
        // The comment may come from an imported reserve-set file: never markup.
        h += "コメント： " + HtmlEscape(comment) + "<br>\r\n";
        h += "保存ディレクトリ： " + HtmlEscape(folder) + "</h3><br>\r\n";
        h += "<br>\r\n";
    } else {
        h = "コメント： " + comment + "\r\n";
        h += "保存ディレクトリ： " + folder + "\r\n";
        h += "\r\n";
    }
    // WholeLog appends whatever the footer holds, so text from an earlier run must not stay here.
    run->log_footer.clear();
}

// worker_number counts from 0 and the log from 1: worker 0 opens with "[THREAD No.01]".
void StartSection(CDownloadInfo* info, bool html, const std::string& folder) {
    info->log_section.Restart(folder);
    info->log_section +=
        Printf(html ? "\r\n<hr><b>[THREAD No.%02d]</b><br>\r\n" : "\r\n[THREAD No.%02d]\r\n",
               info->worker_number + 1);
}

// Only the text log needs the separator here, as StartSection already drew a rule in the HTML one.
void AppendStartLine(Out section, bool html, int64_t now) {
    if (!html) section += kSeparator;
    section += FormatLocalTime(
        html ? "開始： %Y/%m/%d %H:%M:%S<br>\r\n" : "開始： %Y/%m/%d %H:%M:%S\r\n", now);
}

void AppendTableStart(Out section, bool html) {
    if (!html) return;
    section +=
        " <table border width=\"100%\">\r\n"
        "<tr bgcolor=white><th>Source URL</th><th>Local File</th><th>Size [bytes]</th>"
        "<th>Speed [KB/sec]</th></tr>\r\n";
}

void AppendRowStart(Out section, bool html, std::string_view url) {
    if (html) {
        section += "<tr bgcolor=white><td>" + Anchor(url) + "</td>";
    } else {
        section += engine::ShownText(url);
        section += " -> ";
    }
}

void AppendMessageCell(Out section, bool html, std::string_view message) {
    section += CellPrefix(html);
    section += message;
    section += CellSuffix(html);
}

// Each pass copies the text up to a "%s", then the fill, and cuts both off the front of the
// pattern. "%sキャンセル%s" gives "<td colspan=3>キャンセル</td>" in HTML and plain "キャンセル" in text. With
// fewer placeholders the loop ends early and the rest is copied as it is; a third "%s" or another
// percent sign stays literal, since the pattern never serves as a format string.
void AppendPatternCell(Out section, bool html, std::string_view pattern) {
    const std::string_view fills[] = {CellPrefix(html), CellSuffix(html)};
    for (const std::string_view fill : fills) {
        const size_t at = pattern.find("%s");
        if (at == std::string_view::npos) break;
        section += pattern.substr(0, at);
        section += fill;
        pattern.remove_prefix(at + 2);
    }
    section += pattern;
}

// Closes the row that holds the failed attempt's message and opens another for the same URL, so
// the next attempt gets its own line. The caller must not have ended the row itself.
void AppendRetryContinuation(Out section, bool html, std::string_view url) {
    if (html) {
        section += "</tr>\r\n<tr bgcolor=white><td>" + Anchor(url) + "</td>";
    } else {
        section += "\r\n";
        section += engine::ShownText(url);
        section += " -> ";
    }
}

// One cell for the link and one spanning two make up the three columns left after the URL. The
// text log omits the link.
void AppendNoResumeNeeded(Out section, bool html, std::string_view link) {
    if (html) {
        section += "<td>" + Anchor(link) + "</td><td colspan=2>リジューム不要と判断しました</td>";
    } else {
        section += "リジューム不要と判断しました";
    }
}

// For a resumed transfer of 500 bytes from offset 1000, in_file would be 1500 and the text reads
// "500/1500[bytes] (Use RESUME start 1000)", with the two counts padded to eight places. The notes
// on a refused resume appear only in HTML.
void AppendResultCells(Out section, bool html, const ResultCells& c) {
    if (!html) {
        const std::string link = engine::ShownText(c.link);
        if (c.resumed) {
            section += Printf("%s: %8" PRId64 "/%8" PRId64 "[bytes] (Use RESUME start %" PRId64
                              ")  %7.2f[KB/sec]",
                              link.c_str(), c.transferred, c.in_file, c.resume_offset, c.speed);
        } else {
            section += Printf("%s: %8" PRId64 "/%8" PRId64 "[bytes]   %7.2f[KB/sec]", link.c_str(),
                              c.transferred, c.in_file, c.speed);
        }
        return;
    }
    section += "<td>";
    if (c.note == kNoteServerUnsupported) section += "(リジューム不可 サーバー未サポート)<br>";
    if (c.note == kNoteContentMismatch) section += "(リジューム不可 内容不一致)<br>";
    section += Anchor(c.link) + "</td>";
    if (c.resumed) {
        section += Printf("<td align=right>%8" PRId64 "/%8" PRId64 " (Use RESUME start %" PRId64
                          ")</td><td align=right>%7.2f</td>",
                          c.transferred, c.in_file, c.resume_offset, c.speed);
    } else {
        section +=
            Printf("<td align=right>%8" PRId64 "/%8" PRId64 "</td><td align=right>%7.2f</td>",
                   c.transferred, c.in_file, c.speed);
    }
}

void AppendRowEnd(Out section, bool html) {
    section += RowEnd(html);
}

// Closes the table first, so the last row must have been ended by then.
void AppendSummary(Out section, bool html, int64_t now, std::string_view outcome) {
    if (html) section += "</table>\r\n";
    section += FormatLocalTime("終了： %Y/%m/%d %H:%M:%S", now);
    section += LineBreak(html);
    section += html ? std::string_view("\r\n<b>") : kSeparator;
    section += outcome;
    section += LineBreak(html);
    if (html) section += "</b><p>\r\n";
}

// Stands in for both the row end and AppendSummary: the HTML branch closes the open row and the
// table itself, so neither may follow. The message stored in info carries a "<br>" in HTML mode
// only.
void AppendForcedStop(CDownloadInfo* info, bool html, int64_t now) {
    Out s(&info->log_section);
    if (html) {
        s += "<td colspan=3>キャンセル</td></tr></table>\r\n";
        s += FormatLocalTime("終了： %Y/%m/%d %H:%M:%S<br>\r\n", now);
        info->message = std::string(kCancelledMessage) + "<br>";
        s += "<b>";
        s += info->message;
        s += "</b><p>";
    } else {
        s += "キャンセル\r\n";
        s += FormatLocalTime("終了： %Y/%m/%d %H:%M:%S\r\n", now);
        s += kSeparator;
        info->message = std::string(kCancelledMessage);
        s += info->message;
    }
}

namespace {

// Text handed on piece by piece: 0, or the first error number of the sink or a section.
using Source = std::function<int(const LogSection::Sink&)>;

// Stops at the first error, so the sections after a failing one are not read.
int ReadSections(const std::vector<const CDownloadInfo*>& workers, const LogSection::Sink& sink) {
    for (const CDownloadInfo* w : workers) {
        if (int r = w->log_section.Read(sink)) return r;
    }
    return 0;
}

int ReadWholeLog(const CDownloadRun& run, const std::vector<const CDownloadInfo*>& workers,
                 bool html, const LogSection::Sink& sink) {
    if (int r = sink(run.log_header)) return r;
    if (int r = ReadSections(workers, sink)) return r;
    if (int r = sink(run.log_footer)) return r;
    return html ? sink("<hr></body></html>\n") : 0;
}

// This sink never fails, so only a section that cannot be read ends the collecting early. The
// error is dropped and the caller gets the text gathered until then; the file writers report such
// an error instead.
std::string Collected(const Source& source) {
    std::string text;
    (void)source([&](std::string_view piece) {
        text += piece;
        return 0;
    });
    return text;
}

}  // namespace

// Each constructor sets one of the two pointers, and that one picks the target. An Out passed by
// value still appends to the caller's string or section, because only the pointers are copied.
Out& Out::operator+=(std::string_view piece) {
    if (section_) {
        *section_ += piece;
    } else {
        *text_ += piece;
    }
    return *this;
}

std::string JoinedSections(const std::vector<const CDownloadInfo*>& workers) {
    return Collected([&](const LogSection::Sink& sink) { return ReadSections(workers, sink); });
}

std::string WholeLog(const CDownloadRun& run, const std::vector<const CDownloadInfo*>& workers,
                     bool html) {
    return Collected(
        [&](const LogSection::Sink& sink) { return ReadWholeLog(run, workers, html, sink); });
}

namespace {

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view text) {
    // errno is taken straight after the failed write, before close or unlink can replace it.
    return platform::WriteAll(fd, text) ? 0 : errno;
}

// Writes into an opened descriptor and closes it; a file that could not be written
// completely is removed rather than left half written.
bool WriteAndClose(int fd, const std::string& path, const Source& source, platform::Error* error) {
    // The descriptor is closed whether or not the writing worked. close may be the first call to
    // report a delayed write error, so its result counts too, but an earlier error takes
    // precedence.
    int error_number = source([fd](std::string_view piece) { return WriteAll(fd, piece); });
    if (::close(fd) != 0 && error_number == 0) error_number = errno;
    if (error_number == 0) return true;
    ::unlink(path.c_str());
    return FailSystem(error, error_number);
}

// Captures only the view, so the characters must outlive the returned source; the callers here use
// it up before they return.
Source TextSource(std::string_view text) {
    return [text](const LogSection::Sink& sink) { return sink(text); };
}

bool WriteLogFileFrom(bool html, const std::string& folder, const Source& source, std::string* path,
                      platform::Error* error) {
    constexpr int kLast = 99;
    // Needs no end condition: at 99 the body returns in every case. With 00 and 01 present, a text
    // log becomes "_Rakuda02.log"; HTML logs are numbered apart from text logs.
    for (int n = 0;; ++n) {
        const bool last = n == kLast;
        std::string candidate = folder + Printf(html ? "_RKLog%02d.html" : "_Rakuda%02d.log", n);
        // The replaced last log is never a link's target.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (last ? O_TRUNC : O_EXCL);
        int fd = ::open(candidate.c_str(), flags, 0666);
        if (fd < 0) {
            // Only a taken name moves on to the next number. Other errors, such as a missing
            // folder, would meet the next name as well and are reported at once.
            if (errno == EEXIST && !last) continue;
            return FailSystem(error, errno);
        }
        // Set before the writing, so the path is filled in even when the write then fails and the
        // file is removed.
        if (path) *path = candidate;
        return WriteAndClose(fd, candidate, source, error);
    }
}

}  // namespace

bool WriteLogFile(bool html, const std::string& folder, std::string_view text, std::string* path,
                  platform::Error* error) {
    return WriteLogFileFrom(html, folder, TextSource(text), path, error);
}

bool WriteWholeLog(const CDownloadRun& run, const std::vector<const CDownloadInfo*>& workers,
                   bool html, std::string* path, platform::Error* error) {
    return WriteLogFileFrom(
        html, run.save_folder,
        [&](const LogSection::Sink& sink) { return ReadWholeLog(run, workers, html, sink); }, path,
        error);
}

// Unlike the log writer this replaces an existing file, and a failed write removes it, so the
// former content is gone in either case.
bool WriteTextFile(const std::string& path, std::string_view text, platform::Error* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return FailSystem(error, errno);
    return WriteAndClose(fd, path, TextSource(text), error);
}

}  // namespace engine::dllog

#pragma once
// Continuing an existing local file with HTTP/1.1 byte ranges: the decision, the opening of
// the existing file and the requests that check the remote file before the range is asked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/download_log.h"
#include "engine/internet.h"
#include "engine/local_file.h"
#include "platform/error.h"

namespace engine {

class Worker;

// Leading bytes compared between the local and the remote file.
inline constexpr int64_t kResumeCheckLength = 512;

struct ResumeState {
    bool candidate = false;
    int64_t offset = 0;        // where the remote file is asked from and the local one written
    int64_t check_length = 0;  // leading bytes compared
    std::string head;          // the first check_length bytes of the local file
    dllog::ResumeNote note = dllog::kNoNote;  // why a resume was given up
};

// The decision for an existing file of `existing_size` bytes: continue from the last whole
// 2048-byte block; a file shorter than one block is simply overwritten.
ResumeState DecideResume(int64_t existing_size);

// Opens the existing file for a candidate without truncating it and reads its head. A file
// that cannot give the head or the offset stays open for a fresh download (candidate
// cleared). false with *error when no file could be opened at all.
[[nodiscard]] bool OpenForResume(const std::string& path, ResumeState* state, LocalFile* file,
                                 platform::Error* error);

// A Content-Length value; nullopt when absent or not a decimal number.
std::optional<int64_t> ParseContentLength(const std::optional<std::string>& value);

// Whether a range answer really serves the bytes from `offset` on: status 206 and a
// Content-Range that starts there. A server that answers with the whole file does not.
bool ServesRangeFrom(const inet::HttpRequest& answer, int64_t offset);

enum class Negotiation {
    Transfer,        // the range answer is open; transfer from the offset
    NoResumeNeeded,  // the local file already has the remote size
    GiveUp,          // download afresh; state->note says why
    Error,           // the job ends with a local error
    RequestFailure,  // the Internet layer failed; *error says how
    Cancelled,
};

// Worker thread. Runs after the first answer (a plain GET, status below 300) of a candidate.
// On Transfer the context's request is the range answer and its total size is set.
[[nodiscard]] Negotiation NegotiateResume(Worker& worker, ResumeState* state,
                                          platform::Error* error);

// Worker thread. FTP gives no size before the transfer: the candidate's head is compared
// with the remote file's first bytes; Transfer means the file may be asked from the offset
// (REST).
[[nodiscard]] Negotiation NegotiateFtpResume(Worker& worker, ResumeState* state,
                                             platform::Error* error);

}  // namespace engine

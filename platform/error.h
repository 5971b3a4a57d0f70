#pragma once
// The one error value of the core's API. A call that can fail answers false (or nullptr, or
// its own enum) and fills an Error: a code the caller can act on, the system's or library's
// own number where there is one, and the text for the user. Nothing is thrown across the
// API; the front end shows `detail` as it stands. Only a kSystem detail of this layer, which
// lies below the string table, is the system's own text: whoever shows one maps `system`
// through strings::SystemErrorText.
#include <string>
#include <utility>

namespace platform {

enum class ErrorCode {
    None,
    System,     // a file or system call; `system` holds errno
    Store,      // the settings store; `system` holds SQLite's result code
    Network,    // the Internet layer; `system` holds libcurl's code where there is one
    DialUp,     // dial-up networking; `system` holds the dial-up API's number where there is one
    Format,     // input that is not what it must be: a .reg or .rsf file, a pattern, an answer
    Cancelled,  // the user or a stop ended the call
};

struct Error {
    ErrorCode code = ErrorCode::None;
    int system = 0;
    std::string detail;
};

// Fills *error when the caller wants it (error may be null); answers false, so a failing
// call can end with `return Fail(error, ...)`.
inline bool Fail(Error* error, ErrorCode code, std::string detail, int system = 0) {
    if (error) *error = Error{code, system, std::move(detail)};
    return false;
}

}  // namespace platform

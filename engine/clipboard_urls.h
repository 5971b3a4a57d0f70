#pragma once
// The rule by which text from the clipboard becomes URL list rows, shared by the main
// view's list and the reserve list dialog.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The lines of text that are URLs, in order: split at line feeds, empty lines skipped, each
// cut at its first carriage return, kept only when it begins with "http:", "https:" or
// "ftp:" (exact bytes: no blanks skipped, letter case significant). Repeats are kept; the
// list drops those it already holds.
std::vector<std::string> ClipboardUrls(std::string_view text);

// Limits on URLs handed in from outside the program (the session bus, the command line).
inline constexpr size_t kMaxOutsideUrlBytes = 8 * 1024;
inline constexpr size_t kMaxOutsideUrls = 100000;

// Whether text is one whole line that the clipboard rule takes as a URL, within the size
// limit of URLs from outside.
bool IsOutsideUrl(std::string_view text);

}  // namespace engine

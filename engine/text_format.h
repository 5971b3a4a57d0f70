#pragma once
// printf-style formatting into a string, for the engine's fixed message and log patterns,
// and the form in which outside text may be shown. Never pass outside text as the format.
#include <string>
#include <string_view>

namespace engine {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies the text, handing each control character (but TAB with keep_tab) to `replace`.
std::string ReplaceControls(std::string_view text, bool keep_tab,
                            void (*replace)(std::string* out, std::string_view control));

// Outside text (URLs, names, comments, server texts) as logs and the terminal show it:
// control characters but TAB become "\x1b" and the like, so none can forge a log line or
// drive a terminal.
std::string ShownText(std::string_view text);
// A comment on one log line: its line breaks become blanks, other controls as ShownText.
std::string ShownComment(std::string_view text);
// A message of several lines on the terminal: line feeds stay, other controls as ShownText.
std::string ShownMessage(std::string_view text);

}  // namespace engine

#pragma once
// The one idea of a blank in the line-based texts the program reads (HTTP headers, .reg and
// .ini lines, dropped URL lists): space, tab and carriage return. Each reader cuts its text
// into lines at LF before it trims, so an LF never reaches these, and a CR is what a CRLF
// line end leaves. HTML has blanks of its own (extract/html_scan.h).
#include <string_view>

namespace platform {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The text without its trailing blanks.
inline std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The text without its leading and trailing blanks.
inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return TrimEnd(text);
}

// The value of a hexadecimal digit of a percent escape, either case; -1 for any other byte.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace platform

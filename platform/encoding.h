#pragma once
// Text encodings: the program holds UTF-8; files and pages of the Windows world are
// Shift_JIS (code page 932).
#include <string>
#include <string_view>

namespace platform {

// Shift_JIS (CP932) bytes to UTF-8. Bytes that do not convert become U+FFFD.
std::string SjisToUtf8(std::string_view sjis);
// Shift_JIS (CP932) bytes to UTF-8; false (and *utf8 untouched) when any byte does not
// convert.
[[nodiscard]] bool StrictSjisToUtf8(std::string_view sjis, std::string* utf8);
// UTF-8 to Shift_JIS (CP932). Characters without a CP932 form, and bytes that are not
// UTF-8, become "?".
std::string Utf8ToSjis(std::string_view utf8);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing beyond
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// UTF-16LE bytes (no BOM) to UTF-8; false (and *utf8 untouched) when the input is malformed
// (odd length, unpaired surrogate).
[[nodiscard]] bool Utf16LeToUtf8(std::string_view utf16, std::string* utf8);
// UTF-8 to UTF-16LE bytes (no BOM). Bytes that are not UTF-8 become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);
// UTF-8 as the program holds it from bytes that are UTF-8 or else Shift_JIS. A leading UTF-8
// BOM is dropped.
std::string ToUtf8Guessing(std::string_view bytes);

}  // namespace platform

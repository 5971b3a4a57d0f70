#pragma once
// The file name a server gives in an answer's Content-Disposition header (RFC 6266, with the
// extended parameter of RFC 8187).
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The name of `filename*` (charset UTF-8, ISO-8859-1 or Shift_JIS, percent-encoded) when it
// decodes, else of `filename` (a token or a quoted string with backslash escapes; its bytes
// as UTF-8 when they are, else as Shift_JIS converted to UTF-8, else every byte from 0x80 up
// as "%XX"). The disposition type does not matter. nullopt when the header names no file or
// an empty one. The name may still hold "/", ".." or control characters: it is raw outside
// input for MakeSafeFileName.
std::optional<std::string> ContentDispositionName(std::string_view header);

}  // namespace engine

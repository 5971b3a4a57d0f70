#pragma once
// The cookies.txt a run reads (the CookieFile setting): a browser's Netscape export of
// the user's logins, so only a file that is the user's own and that no other user may read
// or write is used.
#include <string>

namespace engine {

// The file's text; false with the message that tells why it is not used.
[[nodiscard]] bool ReadCookieFile(const std::string& path, std::string* text, std::string* message);

}  // namespace engine

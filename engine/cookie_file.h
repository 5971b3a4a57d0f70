#pragma once
// The cookies.txt a run reads (the CookieFile setting): a browser's Netscape export of
// the user's logins, so only a file that is the user's own and that no other user may read
// or write is used.
#include <string>

#include "platform/error.h"

namespace engine {

// The file's text; false with *error (may be null) telling why it is not used: kSystem with
// errno when it cannot be opened or read, kFormat when it is not such a file of the user's.
[[nodiscard]] bool ReadCookieFile(const std::string& path, std::string* text,
                                  platform::Error* error);

}  // namespace engine

#pragma once
// The files of the user's logins that a run reads: the cookies.txt of the CookieFile
// setting (a browser's Netscape export) and the ~/.netrc of UseNetrc. Only a file that is
// the user's own and that no other user may read or write is used.
#include <string>

#include "platform/error.h"

namespace engine {

// The messages (string numbers, each with one %s for the path) of a file that is not used:
// it cannot be opened or read; it is no regular file or too big; it is not the user's own;
// others may read or write it.
struct PrivateFileTexts {
    int unreadable, not_regular, not_own, shared;
};

// Opens the file for reading after those checks, made on the opened file itself so that
// the name cannot be swapped in between. The descriptor (close-on-exec), or -1 with *error
// (may be null) telling why: kSystem with errno when it cannot be opened, kFormat when it
// is not such a file of the user's.
int OpenPrivateFile(const std::string& path, const PrivateFileTexts& texts, platform::Error* error);

// The cookie file's text; false with *error (may be null) telling why it is not used, as
// OpenPrivateFile tells it (kSystem also when it cannot be read).
[[nodiscard]] bool ReadCookieFile(const std::string& path, std::string* text,
                                  platform::Error* error);

}  // namespace engine

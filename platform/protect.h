#pragma once
// Protected strings for passwords: authenticated encryption (libsodium secretbox) with a
// per-user random key kept in AppConfigDir()/secret.key, created with mode 0600.
// A protected value is text: the prefix below followed by base64 of nonce + cipher text,
// so it can sit in the registry store or an .rsf file.
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kProtectedPrefix = "rkprot1:";

bool IsProtected(std::string_view value);
// Protects a clear text. The empty text stays empty. Answers "" only if no key can be made.
[[nodiscard]] std::string ProtectString(std::string_view clear);
// Opens a value: a plain (unprefixed) value is returned as it is; a protected value that the
// user's key cannot open reads as "".
[[nodiscard]] std::string UnprotectString(std::string_view value);

}  // namespace platform

#pragma once
// The installer's steps without a window: the folder check of the first page, the copy of
// one entry, the shortcuts and the uninstall registration.
#include <cstdint>
#include <string>

#include "platform/registry.h"
#include "setup/prompter.h"
#include "setup/session.h"

namespace setup {

// The folder box's text as the install folder (with a trailing "/"), or "" after a message
// when it cannot be: "/", a relative path, a folder that cannot be made, too little space
// and the user declined.
std::string CheckInstallFolder(const std::string& text, Prompter& prompter);

// One tenth of the free bytes of the file system holding `folder` (or its nearest parent).
uint64_t TenthOfFreeSpace(const std::string& folder);

// Copies entry n (see Session::InstallFile) into the install folder; messages on failure.
void CopyEntry(const Session& session, int n, Prompter& prompter);

// The uninstall registration: DisplayName and UninstallString ("<folder>setup" /r). false
// when the store refused it.
[[nodiscard]] bool Register(const Session& session, platform::Registry& registry);

}  // namespace setup

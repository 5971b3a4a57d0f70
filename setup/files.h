#pragma once
// File operations of the installer and uninstaller that never write through a symlink
// planted below the install folder.
#include <string>

#include "setup/prompter.h"

namespace setup {

// Creates every missing level of `path` ("/" separated, a trailing "/" allowed), showing the
// messages of a failed level; stops at the first failure. Levels above `trusted` (the
// install folder, with its "/") may be symlinks to folders; from it down a symlink is in the way.
bool CreatePath(const std::string& path, const std::string& trusted, Prompter& prompter);

// Writes `bytes` as `target` through a new file renamed over it, so a symlink in its place
// is replaced, never followed. Answers 0 or the errno of the failure.
int ReplaceFile(const std::string& target, const std::string& bytes, unsigned mode);

// Whether a level of `path` below `folder` (with its trailing "/") is a symlink or missing:
// then nothing may be written or removed through it.
bool ReachedThroughLink(const std::string& folder, const std::string& path);

// Reads a whole file; false when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes, unsigned& mode);

}  // namespace setup

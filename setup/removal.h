#pragma once
// The uninstall worker's removal: the "Reg" keys, the listed files from the last down, the
// rest of the install folder with a question per unlisted file, the registration, the
// shortcuts and a system-wide install's links. Runs on the caller's thread; questions go
// through the prompter.
#include <string>

#include "platform/registry.h"
#include "setup/prompter.h"
#include "setup/session.h"

namespace setup {

// A "Reg" value as hive and subkey; false for another beginning or a root alone, which
// would empty the whole hive.
bool ParseRegEntry(const std::string& value, platform::Hive& hive, std::string& key);

// Whether the install folder may be removed: a real folder (no symlink), neither "/" nor the
// home folder, and the one this installation registered.
bool IsRemovableFolder(const Session& session, const platform::Registry& registry);

// Everything above; true when all of it went away.
bool RemoveInstallation(const Session& session, platform::Registry& registry, Prompter& prompter);

// The final text of dialog 101.
std::string RemovalReport(const Session& session, bool removed);

}  // namespace setup

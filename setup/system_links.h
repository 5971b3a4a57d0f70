#pragma once
// A system-wide installation (setup run as root) reaches every user: its menu entries in the
// system's applications folder and the [Link] links below the system prefix (the programs on
// PATH, the icon in the theme). A place another file holds is never written over, and the
// removal takes away only what is this installation's.
#include <string>
#include <vector>

#include "setup/prompter.h"
#include "setup/session.h"
#include "setup/shortcuts.h"

namespace setup {

// /usr/local, or $RAKUDA_SETUP_PREFIX when that is an absolute path (a stand-in for tests).
std::string SystemPrefix();

struct SystemLink {
    std::string path, target;  // the link below the prefix and the installed file it names
};
std::vector<SystemLink> SystemLinks(const Session& session);

// The menu entries in the prefix's share/applications, named after DesktopId (else Folder).
// Their icon is the theme name that the icon's link into share/icons gives it, else the file.
std::vector<DesktopFile> SystemMenuFiles(const Session& session);

// Makes the links and, with `menu`, the menu entries; a place another file already holds is
// kept as it is, with a message.
void CreateSystemEntries(const Session& session, bool menu, Prompter& prompter);

// Removes those links and entries that are this installation's, and the folders that leaves
// empty below the prefix's top level (bin, share, ...), which the system keeps.
void RemoveSystemEntries(const Session& session);

}  // namespace setup

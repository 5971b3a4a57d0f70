#pragma once
// Start-menu entries, the desktop shortcut and the startup item as freedesktop desktop
// entries: $XDG_DATA_HOME/applications, the XDG desktop folder, $XDG_CONFIG_HOME/autostart.
#include <string>
#include <vector>

#include "setup/session.h"

namespace setup {

enum class ShortcutKind { Programs, Desktop, Startup };

struct DesktopFile {
    std::string path;  // where the entry lives
    std::string name, program, args, work_dir, icon;
};

// The entries of one kind for this installation: for Programs one per [Group] entry (named
// after Folder and the entry's number) or else one for the main program; for the others one.
std::vector<DesktopFile> ShortcutFiles(const Session& session, ShortcutKind kind);

// The icon file the script names, in the install folder ("" without one).
std::string InstalledIcon(const Session& session);

// The menu entries in `folder` named after `name` (with "-n" per [Group] entry), with `icon`.
std::vector<DesktopFile> MenuFiles(const Session& session, const std::string& folder,
                                   const std::string& name, const std::string& icon);

// The entry's text (Type=Application, Name, Exec quoted by the desktop-entry rules, Path).
std::string DesktopEntryText(const DesktopFile& file);

void CreateShortcuts(const Session& session, ShortcutKind kind);
void RemoveShortcuts(const Session& session, ShortcutKind kind);

}  // namespace setup

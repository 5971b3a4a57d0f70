#pragma once
// The install script: an INI file beside setup, named after setup plus ".inf".
#include <optional>
#include <string>
#include <vector>

namespace setup {

struct InstallScript {
    std::string title;       // [Install] Title, at most 99 bytes
    std::string folder;      // [Install] Folder: the install folder's name and the uninstall key
    bool tsr = false;        // [Install] TSR=1: the program stays resident
    std::string open;        // [Install] Open: opened after the program was started
    std::string icon;        // [Install] Icon: an icon file below the install folder, for shortcuts
    std::string desktop_id;  // [Install] DesktopId: the name of a system-wide menu entry
    std::vector<std::string> install;  // [Install] 1, 2, ...: "source[,target]"
    std::vector<std::string> group;    // [Group] 1, 2, ...: "name,target[,arguments]"
    std::vector<std::string> reg;      // [Reg] 1, 2, ...: registry keys removed on uninstall
    // [Link] 1, 2, ...: "target,link": a system-wide install links `link` (below the system
    // prefix) to the installed `target`.
    std::vector<std::string> link;
};

// Reads the script; nullopt when it is broken: Title, Folder or entry 1 missing, a Folder
// that is not one plain name, or a file, shortcut or link path that would leave its folder.
std::optional<InstallScript> LoadScript(const std::string& path);

// A relative path that stays below its folder: not empty, not absolute, no "..", not a folder.
bool IsContainedPath(const std::string& relative);

// The text before the first comma and the rest (empty when there is no comma).
struct CommaSplit {
    std::string head, rest;
    bool had_comma = false;
};
CommaSplit SplitAtComma(const std::string& value);

// A [Group] value: the name before the first comma (none without a comma), the target
// (relative to the install folder) and the arguments after a further comma.
struct GroupValue {
    std::string name, target, args;
};
GroupValue SplitGroupValue(const std::string& value);

}  // namespace setup

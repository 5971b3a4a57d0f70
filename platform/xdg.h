#pragma once
// The user's folders after the XDG base-directory and user-dirs rules.
#include <string>

namespace platform {

std::string HomeDir();
std::string ConfigDir();    // $XDG_CONFIG_HOME or ~/.config
std::string DataDir();      // $XDG_DATA_HOME or ~/.local/share
std::string RuntimeDir();   // $XDG_RUNTIME_DIR, else a private folder under /tmp
std::string DownloadDir();  // XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads, else ~
std::string DesktopDir();   // XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop

// The program's own folders below config and data ("rakuda"), created on demand.
std::string AppConfigDir();
std::string AppDataDir();

}  // namespace platform

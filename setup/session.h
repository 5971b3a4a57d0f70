#pragma once
// What one run of setup knows: where it runs from, its script and the install folder.
#include <optional>
#include <string>

#include "platform/registry.h"
#include "setup/script.h"

namespace setup {

struct Session {
    std::string setup_path;   // setup's own path; for the uninstall worker, the installed one
    std::string setup_dir;    // its folder, with a trailing "/"
    std::string setup_name;   // its file name
    std::string script_path;  // setup_path plus ".inf"
    InstallScript script;
    std::string install_folder;  // always with a trailing "/"
    bool system_wide = false;    // for every user: setup runs as root

    struct File {
        std::string source, target;  // full paths
    };
    // Entry n of [Install]: -1 is setup itself, 0 the script, 1 ... the listed files.
    File InstallFile(int n) const;
    int InstallCount() const { return static_cast<int>(script.install.size()); }

    struct Shortcut {
        std::string name, target, args;
    };
    // Entry n (from 1) of [Group].
    Shortcut GroupItem(int n) const;
    // The program that entry 1 installs: started at the end, the target of the shortcuts.
    std::string MainProgram() const { return InstallFile(1).target; }
};

// The uninstall registration's key below HKEY_LOCAL_MACHINE.
std::string UninstallKey(const std::string& folder);

// Where new installations go: ~/.local/opt/ for a user, /opt/ for root.
std::string DefaultParent();

// The folder of the program an "UninstallString" starts, with a trailing "/".
std::string FolderOfCommand(const std::string& command);

// Start-up of the installer and of the uninstall request: the script beside setup, the
// default install folder (an earlier installation's when registered). nullopt: broken script.
std::optional<Session> StartUp(const std::string& setup_path, const platform::Registry& registry);

// Start-up of the uninstall worker: the installed setup's path gives the folder and script.
std::optional<Session> StartUpWorker(const std::string& installed_setup);

}  // namespace setup

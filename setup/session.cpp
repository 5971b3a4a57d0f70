/*
 * Builds the Session from setup's own path. Both start-ups go through ReadSession, which derives
 * the neighbouring paths and loads the script, and then fill in install_folder, each from its own
 * source. InstallFile and GroupItem join their paths anew on each call, so they give full targets
 * only once install_folder is set and ends in "/".
 */
#include "setup/session.h"

#include <unistd.h>

#include "platform/xdg.h"

namespace setup {

namespace {

// Leaves install_folder empty for the caller to set. "/tmp/s/setup" gives the folder "/tmp/s/",
// the name "setup" and the script "/tmp/s/setup.inf".
std::optional<Session> ReadSession(const std::string& setup_path) {
    Session s;
    s.setup_path = setup_path;
    const size_t slash = setup_path.rfind('/');
    s.setup_dir = slash == std::string::npos ? "./" : setup_path.substr(0, slash + 1);
    s.setup_name = setup_path.substr(slash == std::string::npos ? 0 : slash + 1);
    s.script_path = setup_path + ".inf";
    std::optional<InstallScript> script = LoadScript(s.script_path);
    if (!script) return std::nullopt;
    s.script = std::move(*script);
    return s;
}

}  // namespace

// n must lie between -1 and InstallCount(), as the list is indexed unchecked.
Session::File Session::InstallFile(int n) const {
    if (n == -1) return {setup_path, install_folder + setup_name};
    if (n == 0) return {script_path, install_folder + setup_name + ".inf"};
    const CommaSplit parts = SplitAtComma(script.install[static_cast<size_t>(n - 1)]);
    return {setup_dir + parts.head, install_folder + (parts.had_comma ? parts.rest : parts.head)};
}

Session::Shortcut Session::GroupItem(int n) const {
    const GroupValue item = SplitGroupValue(script.group[static_cast<size_t>(n - 1)]);
    return {item.name, install_folder + item.target, item.args};
}

std::string UninstallKey(const std::string& folder) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + folder;
}

std::string DefaultParent() {
    return geteuid() == 0 ? "/opt/" : platform::HomeDir() + "/.local/opt/";
}

// The program is cut out before its last "/" is sought, since an argument such as "/r" has a slash
// too. Without any slash rfind gives npos, npos + 1 wraps to 0, and the result is empty.
std::string FolderOfCommand(const std::string& command) {
    std::string program;
    if (command.starts_with('"'))
        program = command.substr(1, command.find('"', 1) - 1);
    else
        program = command.substr(0, command.find(' '));
    return program.substr(0, program.rfind('/') + 1);
}

std::optional<Session> StartUp(const std::string& setup_path, const platform::Registry& registry) {
    std::optional<Session> s = ReadSession(setup_path);
    if (!s) return std::nullopt;
    s->system_wide = geteuid() == 0;
    s->install_folder = DefaultParent() + s->script.folder + "/";
    const std::string earlier = FolderOfCommand(registry.GetString(
        platform::Hive::LocalMachine, UninstallKey(s->script.folder), "UninstallString", ""));
    // A registered folder wins over the default, so installing again goes to the same place.
    if (!earlier.empty()) s->install_folder = earlier;
    return s;
}

std::optional<Session> StartUpWorker(const std::string& installed_setup) {
    std::optional<Session> s = ReadSession(installed_setup);
    // Setup is itself installed as entry -1, directly in the install folder, so its own folder is
    // the one to remove.
    if (s) s->install_folder = s->setup_dir;
    return s;
}

}  // namespace setup

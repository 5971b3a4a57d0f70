/*
 * Works out folder paths from the environment, the password database and user-dirs.dirs, afresh on
 * each call with nothing cached. Most fallbacks build on HomeDir(), so a changed HOME moves them
 * too. The results are plain strings; only the /tmp runtime folder and the two application folders
 * are created here.
 */
#include "platform/xdg.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? value : fallback;  // relative values are ignored by rule
}

// The value of NAME in $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." expanded), or "".
std::string UserDir(const std::string& name) {
    std::ifstream in(ConfigDir() + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = name + "=\"";
    while (std::getline(in, line)) {
        // The prefix test comes first, so back() is not reached on an empty line. The first match
        // decides, even if its value proves unusable.
        if (line.rfind(prefix, 0) != 0 || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // "$HOME" is five characters: with a home of /home/u, "$HOME/Work" becomes "/home/u" +
        // "/Work".
        if (value.rfind("$HOME", 0) == 0) value = HomeDir() + value.substr(5);
        return value.empty() || value[0] != '/' ? "" : value;
    }
    return "";
}

std::string ExistingOr(const std::string& preferred, const std::string& fallback) {
    std::error_code ec;
    return std::filesystem::is_directory(preferred, ec) ? preferred : fallback;
}

std::string Created(const std::string& dir) {
    std::error_code ec;
    // A failure is dropped and the path returned anyway, so callers notice only on using the
    // folder.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace

std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string ConfigDir() {
    return EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config");
}

std::string DataDir() {
    return EnvOr("XDG_DATA_HOME", HomeDir() + "/.local/share");
}

std::string RuntimeDir() {
    std::string dir = EnvOr("XDG_RUNTIME_DIR", "");
    if (!dir.empty()) return dir;
    // A folder of another user (or one others can write) would let them hold our locks.
    dir = "/tmp/rakuda-" + std::to_string(getuid());
    // The result is ignored because the folder may exist already; the checks below decide. lstat
    // does not follow a symbolic link, so a link fails S_ISDIR; mode 0750 fails because 0750 & 077
    // is 050.
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0)
        return dir;
    return AppConfigDir();
}

std::string DownloadDir() {
    std::string dir = UserDir("XDG_DOWNLOAD_DIR");
    if (!dir.empty()) return dir;
    return ExistingOr(HomeDir() + "/Downloads", HomeDir());
}

std::string DesktopDir() {
    std::string dir = UserDir("XDG_DESKTOP_DIR");
    return dir.empty() ? HomeDir() + "/Desktop" : dir;
}

std::string AppConfigDir() {
    return Created(ConfigDir() + "/rakuda");
}

std::string AppDataDir() {
    return Created(DataDir() + "/rakuda");
}

}  // namespace platform

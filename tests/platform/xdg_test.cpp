/*
 * Runs the folder lookups through a table of environments, each with its own temporary HOME, and
 * compares the resulting paths. For each row the loop sets HOME and one XDG variable, writes
 * user-dirs.dirs and makes a folder if the row asks for them, and only then calls the lookup.
 */
#include "platform/xdg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/test_support.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

// In every text of a case a leading "~" stands for the case's fresh HOME.
struct Case {
    const char* what;
    const char* env;           // XDG_CONFIG_HOME or XDG_DATA_HOME
    const char* value;         // "" is an empty variable
    const char* user_dirs_in;  // the folder of user-dirs.dirs, or nullptr for none
    const char* user_dirs;
    const char* made;  // a folder made first, or nullptr
    // Holds the function and not a result, because the table is built before any row's HOME
    // exists.
    std::function<std::string()> folder;
    const char* expected;
};

TEST(Xdg, FoldersFollowTheEnvironmentAndUserDirs) {
    const char* kConfig = "XDG_CONFIG_HOME";
    // Without a usable download entry the answer is ~/Downloads if that folder exists, otherwise
    // HOME itself. The desktop falls back to ~/Desktop even though no row creates it.
    const Case cases[] = {
        {"config moved", kConfig, "~/cfg", nullptr, "", nullptr, platform::ConfigDir, "~/cfg"},
        {"relative config ignored", kConfig, "cfg", nullptr, "", nullptr, platform::ConfigDir,
         "~/.config"},
        {"empty config ignored", kConfig, "", nullptr, "", nullptr, platform::ConfigDir,
         "~/.config"},
        {"data moved", "XDG_DATA_HOME", "~/d", nullptr, "", nullptr, platform::DataDir, "~/d"},
        {"relative data ignored", "XDG_DATA_HOME", "d", nullptr, "", nullptr, platform::DataDir,
         "~/.local/share"},
        {"download below $HOME", kConfig, "", "~/.config",
         "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/ダウンロード\"\n", nullptr, platform::DownloadDir,
         "~/ダウンロード"},
        {"user-dirs of the moved config folder", kConfig, "~/cfg", "~/cfg",
         "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", nullptr, platform::DownloadDir, "/srv/dl"},
        {"relative download ignored", kConfig, "", "~/.config", "XDG_DOWNLOAD_DIR=\"dl\"\n",
         "~/Downloads", platform::DownloadDir, "~/Downloads"},
        {"only the exact name counts", kConfig, "", "~/.config",
         "XDG_DOWNLOAD_DIR_OLD=\"/x\"\nXDG_DESKTOP_DIR=\"/y\"\n", nullptr, platform::DownloadDir,
         "~"},
        {"download without user-dirs", kConfig, "", nullptr, "", "~/Downloads",
         platform::DownloadDir, "~/Downloads"},
        {"desktop below $HOME", kConfig, "", "~/.config",
         "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n", nullptr, platform::DesktopDir,
         "~/デスクトップ"},
        {"desktop without user-dirs", kConfig, "", nullptr, "", nullptr, platform::DesktopDir,
         "~/Desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        // "~/cfg" becomes the home path plus "/cfg", while "cfg" and "/srv/dl" pass unchanged, so
        // relative values reach the lookup still relative.
        auto expand = [&](std::string text) {
            return text.starts_with("~") ? home.str() + text.substr(1) : text;
        };
        ScopedEnv home_env("HOME", home.str());
        ScopedEnv moved(c.env, expand(c.value));
        if (c.user_dirs_in) {
            std::filesystem::create_directories(expand(c.user_dirs_in));
            // The folder is a column of its own because the file lies in the moved config folder
            // in one row and in ~/.config in others.
            WriteFile(expand(c.user_dirs_in) + "/user-dirs.dirs", c.user_dirs);
        }
        if (c.made) std::filesystem::create_directories(expand(c.made));
        EXPECT_EQ(c.folder(), expand(c.expected));
    }
}

}  // namespace

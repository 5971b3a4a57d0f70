#pragma once
// setup's tests: a package folder with a script, a sandbox home (HOME and the XDG folders),
// a stand-in for the system prefix that root installs link into, a prompter that answers from a
// script and a launcher that records what it was asked.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/xdg.h"
#include "setup/prompter.h"
#include "setup/session.h"
#include "tests/support/test_support.h"
#include "tests/ui/modal_answer.h"

namespace setup_test {

namespace fs = std::filesystem;

using dialog_test::App;

// Answers from a list (OK, or Yes for a question, when it runs dry); records every text.
class ScriptedPrompter : public setup::Prompter {
public:
    int MessageBox(const std::string& text, unsigned flags) override {
        asked.push_back(text);
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        const unsigned buttons = flags & 0xF;
        return buttons == setup::msgbox::kYesNo || buttons == setup::msgbox::kYesNoCancel
                   ? setup::msgbox::kIdYes
                   : setup::msgbox::kIdOk;
    }
    std::deque<int> answers;
    std::vector<std::string> asked;
};

class RecordingLauncher : public setup::Launcher {
public:
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::string& cwd) override {
        started.push_back({program, args, cwd});
        return start_works;
    }
    bool Open(const std::string& document, const std::string& cwd) override {
        opened.push_back(document + " in " + cwd);
        return true;
    }
    struct Started {
        std::string program;
        std::vector<std::string> args;
        std::string cwd;
    };
    std::vector<Started> started;
    std::vector<std::string> opened;
    bool start_works = true;
};

class Sandbox {
public:
    Sandbox();
    fs::path root() const { return home_.dir().path(); }
    fs::path package() const { return root() / "package"; }
    // The user's other files, which no script may touch.
    fs::path outside() const { return root() / "outside"; }
    std::string setup_path() const { return (package() / "setup").string(); }
    // Where the tests install: never the real default parent (/opt/ when run as root).
    std::string dest() const { return (root() / "apps/Rakuda").string() + "/"; }
    // Instead of /usr/local, with the bin and share folders a system has there.
    fs::path prefix() const { return root() / "usr-local"; }
    void WriteScript(const std::string& text) const;
    void WritePackageFile(const std::string& relative, const std::string& bytes = "x") const;
    platform::Registry& registry() { return *registry_; }
    // As a user unless asked, whoever runs the tests.
    setup::Session Start(bool system_wide = false);

private:
    testing_support::TempHome home_;
    testing_support::ScopedEnv home_env_;
    testing_support::ScopedEnv prefix_env_;
    std::unique_ptr<platform::Registry> registry_;
};

inline Sandbox::Sandbox()
    : home_env_("HOME", (home_.dir().path() / "home").string()),
      prefix_env_("RAKUDA_SETUP_PREFIX", (home_.dir().path() / "usr-local").string()) {
    fs::create_directories(root() / "home");
    fs::create_directories(prefix() / "bin");
    fs::create_directories(prefix() / "share");
    fs::create_directories(package());
    fs::create_directories(outside());
    testing_support::WriteFile(outside() / "keep.txt", "mine");
    WritePackageFile("setup", "setup program");
    platform::Error error;
    registry_ = platform::Registry::OpenDefault(&error);
    EXPECT_TRUE(registry_) << error.detail;
}

inline void Sandbox::WriteScript(const std::string& text) const {
    testing_support::WriteFile(setup_path() + ".inf", text);
}

inline void Sandbox::WritePackageFile(const std::string& relative, const std::string& bytes) const {
    fs::create_directories((package() / relative).parent_path());
    testing_support::WriteFile(package() / relative, bytes);
}

inline setup::Session Sandbox::Start(bool system_wide) {
    std::optional<setup::Session> session = setup::StartUp(setup_path(), registry());
    EXPECT_TRUE(session);
    if (!session) return setup::Session{};
    session->system_wide = system_wide;
    return *session;
}

// Every path below `top` with its kind and content, to compare before and after.
inline std::set<std::string> TreeListing(const fs::path& top) {
    std::set<std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        std::string line = entry.path().string();
        if (entry.is_symlink())
            line += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            line += " = " + testing_support::ReadFile(entry.path());
        listing.insert(line);
    }
    return listing;
}

}  // namespace setup_test

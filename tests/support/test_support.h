#pragma once
// Helpers shared by the tests: temporary folders, environment overrides, running rakuda-cli.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <source_location>
#include <string>
#include <vector>

namespace testing_support {

// The bound of every wait of the tests for something that must come: far beyond any wait
// they make, well inside ctest's limit of 300 s, so that a hang fails with what it waited
// for instead of with ctest's time-out. A guard against hangs, never a speed check.
inline constexpr std::chrono::seconds kWaitBound{120};

// Fails the running test at `where` with what it waited for, then ends the process: what
// did not come within kWaitBound hangs, and the test's clean-up would wait for it too.
[[noreturn]] void FailHungWait(const std::string& what,
                               std::source_location where = std::source_location::current());

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_old_;
    std::string old_;
};

// A temporary home for the program: XDG_CONFIG_HOME and XDG_DATA_HOME point into it, so
// the registry store, keys and data of a test never touch the user's own.
class TempHome {
public:
    TempHome();
    const TempDir& dir() const { return dir_; }
    std::filesystem::path config() const { return dir_.path() / "config"; }
    std::filesystem::path data() const { return dir_.path() / "data"; }

private:
    TempDir dir_;
    ScopedEnv config_;
    ScopedEnv data_;
};

struct ProcessResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a program with arguments (no shell), feeding `input` to its standard input.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = "");

// Runs the built rakuda-cli with the given arguments.
ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input = "");

// A full disk for this process and the programs it starts meanwhile: a write that would
// make a file larger than `bytes` fails with EFBIG (SIGXFSZ is ignored while it lasts).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit old_limit_{};
    struct sigaction old_action_ {};
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support

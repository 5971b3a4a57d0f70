/*
 * Launches the window program as a detached child and collects children that have ended.
 * StartWindow asks ProgramBeside for a path, builds the argument list and spawns with the streams,
 * session and signal state that SpawnSettings prepares. The window is still a child of this
 * process, so its exit has to be collected, by ReapStartedWindows or by a waitpid on the returned
 * id.
 */
#include "nativehost/window_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace nativehost {

namespace {

constexpr char kWindowProgram[] = "rakuda";

// The window beside this program (as installed), or empty to search PATH.
std::string ProgramBeside() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // A host running from /opt/x/host looks for /opt/x/rakuda.
    const std::filesystem::path beside = self.parent_path() / kWindowProgram;
    return access(beside.c_str(), X_OK) == 0 ? beside.string() : std::string();
}

class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                             fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
        // The window takes its signals as a program started from a desktop would.
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        // The host ignores SIGPIPE, and an ignored signal stays ignored across exec unless it is
        // reset here.
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        // The two signal sets take effect only with their flags given here.
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

}  // namespace

pid_t StartWindow(const std::vector<std::string>& args) {
    const std::string beside = ProgramBeside();
    const std::string program = beside.empty() ? kWindowProgram : beside;
    std::vector<char*> argv;
    // Two more than args: the program's name in front and the null that ends the list.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const SpawnSettings settings;
    pid_t pid = -1;
    const int r = beside.empty() ? posix_spawnp(&pid, program.c_str(), settings.actions(),
                                                settings.attributes(), argv.data(), environ)
                                 : posix_spawn(&pid, program.c_str(), settings.actions(),
                                               settings.attributes(), argv.data(), environ);
    if (r != 0) {
        // posix_spawn returns the error number, whereas callers of StartWindow look in errno.
        errno = r;
        return -1;
    }
    return pid;
}

void ReapStartedWindows() {
    // Stops at 0, when children remain but none has ended, and at -1, when there are none.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace nativehost

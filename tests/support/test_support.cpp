/*
 * Supplies the plumbing the tests share: guards that change process-wide state and undo it in
 * their destructors, a runner for child programs, and small file helpers. The environment, signal
 * actions and file size limit belong to the whole process, so overlapping guards must end in the
 * reverse order of their creation. RunProcess pumps all three standard streams from one poll loop
 * and reaps the child only after they have closed.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

// No test, nor a program it starts, reaches the machine's own system bus: only the bus of
// an NmPeer stands for it.
const bool kNoSystemBus = [] {
    // Runs during static initialization, so a ScopedEnv made in a test saves and later restores
    // this dead address, not the machine's.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/rakuda-tests-have-no-system-bus", 1);
    return true;
}();

}  // namespace

void FailHungWait(const std::string& what, std::source_location where) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "gave up after " << kWaitBound.count() << " s waiting for " << what;
    // _Exit runs no destructors and flushes no stdio buffers, so the failure message has to be
    // flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "rakuda-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    // An unset variable and an empty one are told apart here, so the destructor knows whether to
    // unset or to set "".
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_old_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// dir_ is declared before the two overrides, so its path exists when they are built, and they are
// undone before the folder is removed.
TempHome::TempHome()
    : config_("XDG_CONFIG_HOME", (dir_.path() / "config").string()),
      data_("XDG_DATA_HOME", (dir_.path() / "data").string()) {}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill the test
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its own copy of in[1] too, or its standard input would never reach
        // end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    // While the parent held these write ends, reading the outputs would never report their end.
    close(out[1]);
    close(err[1]);
    // Feed input and drain both outputs together so no pipe fills up and blocks the child.
    ProcessResult result;
    size_t written = 0;
    if (input.empty()) close(in[1]);
    bool in_open = !input.empty(), out_open = true, err_open = true;
    while (out_open || err_open || in_open) {
        std::vector<pollfd> fds;
        if (in_open) fds.push_back({in[1], POLLOUT, 0});
        if (out_open) fds.push_back({out[0], POLLIN, 0});
        if (err_open) fds.push_back({err[0], POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) break;
        for (const auto& p : fds) {
            if (!p.revents) continue;
            if (p.fd == in[1]) {
                ssize_t n = write(in[1], input.data() + written, input.size() - written);
                if (n > 0) written += n;
                // A child that closed its input early makes write fail with EPIPE; the remaining
                // input is dropped and the outputs are still drained.
                if (n <= 0 || written == input.size()) {
                    close(in[1]);
                    in_open = false;
                }
                continue;
            }
            char buf[4096];
            ssize_t n = read(p.fd, buf, sizeof buf);
            std::string& target = p.fd == out[0] ? result.out : result.err;
            if (n > 0) {
                target.append(buf, n);
            } else {
                close(p.fd);
                (p.fd == out[0] ? out_open : err_open) = false;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that could not be executed shows up as 127, one ended by a signal as -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{RAKUDA_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, input);
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &old_limit_) != 0) throw std::runtime_error("getrlimit failed");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action_);
    rlimit limit = old_limit_;
    // Only the soft limit is lowered; the hard one stays, so the destructor may raise it again
    // without privileges.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    // The limit goes back before the signal action, so no write meets a fatal SIGXFSZ under the
    // small limit.
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    sigaction(SIGXFSZ, &old_action_, nullptr);
}

std::string ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace testing_support

/*
 * Runs the command-line program in a forked child on a pseudo-terminal, while the test holds the
 * master end. Output is collected only when WaitFor or Finish reads it, into one growing buffer,
 * and both the search position and the resize mark are offsets into that buffer. Finish reaps the
 * child and clears pid_, which leaves the destructor only the master to close.
 */
#include "tests/support/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace {

void SetSize(int fd, int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(fd, TIOCSWINSZ, &size);
}

}  // namespace

TerminalCli::TerminalCli(const std::vector<std::string>& args, int columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    SetSize(master_, columns);
    const std::string terminal = ptsname(master_);
    pid_ = fork();
    if (pid_ != 0) return;
    // A fresh session has no controlling terminal, so the open below, made without O_NOCTTY,
    // acquires this one.
    setsid();
    const int fd = open(terminal.c_str(), O_RDWR);  // the controlling terminal now
    for (int target : {0, 1, 2}) dup2(fd, target);
    std::vector<std::string> argv{RAKUDA_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // Pointers are taken only after argv is complete, because growing the vector could move its
    // strings and leave them dangling.
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
}

TerminalCli::~TerminalCli() {
    if (pid_ > 0) {  // a test that failed half-way: the program may wait for an answer
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

bool TerminalCli::WaitFor(const std::string& text) {
    size_t at;
    // Each pass searches again from seen_, so a text split over two reads ("rea", then "dy") is
    // still found.
    while ((at = output_.find(text, seen_)) == std::string::npos) {
        if (!ReadSome()) return false;
    }
    seen_ = at + text.size();
    return true;
}

void TerminalCli::Type(const std::string& line) {
    if (write(master_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("cannot type on the terminal");
}

void TerminalCli::Resize(int columns) {
    SetSize(master_, columns);  // the kernel sends SIGWINCH to the terminal's process group
    resized_at_ = output_.size();
}

void TerminalCli::Signal(int number) {
    kill(pid_, number);
}

int TerminalCli::Finish() {
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TerminalCli::ReadSome() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;  // EIO once the program has closed the terminal
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace testing_support

#pragma once
// rakuda-cli on a pseudo-terminal of its own (standard input, output and error, and the
// controlling terminal), as a person runs it, with a window of the given size.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class TerminalCli {
public:
    explicit TerminalCli(const std::vector<std::string>& args, int columns = 80);
    // A program still running (a test that failed half-way) gets SIGTERM and is waited for.
    ~TerminalCli();
    TerminalCli(const TerminalCli&) = delete;
    TerminalCli& operator=(const TerminalCli&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads what the program writes until `text` appears after what was waited for before;
    // false when the program ended first.
    bool WaitFor(const std::string& text);
    // Types on the terminal.
    void Type(const std::string& line);
    // A new window size, as a terminal emulator sets it (the program gets SIGWINCH). What
    // the program wrote so far is kept apart: written_since_resize() starts afresh.
    void Resize(int columns);
    void Signal(int number);
    // Reads to the end and answers the exit code (-1 when a signal ended the program).
    int Finish();
    const std::string& output() const { return output_; }
    std::string written_since_resize() const { return output_.substr(resized_at_); }

private:
    bool ReadSome();

    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    size_t seen_ = 0;
    size_t resized_at_ = 0;
};

}  // namespace testing_support

#pragma once
// Signals turned into bytes on a pipe, so that an event loop can watch for them beside its
// other descriptors: the handler only writes the signal's number, everything else runs
// where the loop reads it. One SignalPipe at a time in a process.
#include <signal.h>

#include <vector>

namespace platform {

class SignalPipe {
public:
    // Catches the signals `numbers` until destroyed; their previous handling comes back then.
    explicit SignalPipe(std::vector<int> numbers);
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // False when no pipe could be made: the signals keep their previous handling.
    bool ok() const { return read_fd_ >= 0; }
    // Readable while a caught signal waits to be taken.
    int fd() const { return read_fd_; }
    // The signals caught since the last call, in order of arrival; never blocks.
    std::vector<int> Take();

private:
    std::vector<int> signals_;
    std::vector<struct sigaction> previous_;
    int read_fd_ = -1;
    int write_fd_ = -1;
};

}  // namespace platform

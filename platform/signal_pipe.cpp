#include "platform/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

// The write end for the handler, which may only read a lock-free value.
std::atomic<int> g_write_fd{-1};

void OnSignal(int signal_number) {
    const int saved = errno;  // the interrupted code may be about to read errno
    const int fd = g_write_fd.load(std::memory_order_acquire);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal_number);
        // A full pipe holds enough signals already.
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(std::vector<int> numbers) : signals_(std::move(numbers)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        signals_.clear();
        return;
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    g_write_fd.store(write_fd_, std::memory_order_release);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;  // calls that the signal interrupts go on
    sigemptyset(&action.sa_mask);
    previous_.resize(signals_.size());
    for (size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &action, &previous_[i]);
}

SignalPipe::~SignalPipe() {
    for (size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
    if (!ok()) return;
    g_write_fd.store(-1, std::memory_order_release);
    ::close(write_fd_);
    ::close(read_fd_);
}

std::vector<int> SignalPipe::Take() {
    std::vector<int> caught;
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(read_fd_, bytes, sizeof bytes)) > 0)
        caught.insert(caught.end(), bytes, bytes + n);
    return caught;
}

}  // namespace platform

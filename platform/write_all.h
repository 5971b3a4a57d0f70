#pragma once
// Writing a whole buffer to a descriptor: write(2) may take part of it, or be interrupted.
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace platform {

// false with errno set when the descriptor takes no more (EIO for a write that took nothing).
inline bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace platform

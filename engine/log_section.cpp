/*
 * Keeps a growing text as two consecutive parts: the first spilled_ bytes in an unnamed file and
 * the rest in pending_. Appending moves pending_ to the file once it reaches 16 KiB, and Read
 * hands out the file part and then pending_, which restores the order. Without a usable file the
 * same code runs with everything in pending_.
 */
#include "engine/log_section.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>

#include "platform/xdg.h"

namespace engine {

namespace {

// What waits in memory before it goes to the file.
constexpr size_t kSpillBytes = 16 * 1024;
constexpr size_t kReadBytes = 64 * 1024;

int OpenUnnamed(const std::string& folder) {
    if (folder.empty()) return -1;
    int fd;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

LogSection::~LogSection() {
    Close();
}

void LogSection::Close() {
    if (fd_ >= 0) ::close(fd_);
    // The reset lets the destructor run after an earlier Close without closing a descriptor twice.
    fd_ = -1;
}

void LogSection::Restart(const std::string& folder) {
    Close();
    fd_ = OpenUnnamed(folder);
    if (fd_ < 0) fd_ = OpenUnnamed(platform::RuntimeDir());
    *this = std::string_view();
    // Assigning a new string lets go of the old text's memory, which clear() would keep.
    text_ = std::string();
}

LogSection& LogSection::operator=(std::string_view text) {
    if (fd_ >= 0) {
        // The result can be ignored: spilled_ = 0 already puts old bytes out of Read's reach, and
        // later spills overwrite them.
        [[maybe_unused]] const int truncated = ::ftruncate(fd_, 0);
    }
    spilled_ = 0;
    spill_failed_ = false;
    pending_.assign(text);
    return *this;
}

LogSection& LogSection::operator+=(std::string_view piece) {
    pending_ += piece;
    if (pending_.size() >= kSpillBytes) Spill();
    return *this;
}

// A file that takes no more (a full disk) leaves the rest of the section in memory: the
// log loses nothing.
void LogSection::Spill() {
    if (fd_ < 0 || spill_failed_) return;
    size_t done = 0;
    while (done < pending_.size()) {
        ssize_t n = ::pwrite(fd_, pending_.data() + done, pending_.size() - done, spilled_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            spill_failed_ = true;
            break;
        }
        done += static_cast<size_t>(n);
        spilled_ += n;
    }
    // Only what the file took is removed. If 10000 of 16384 bytes fit, spilled_ grows by 10000 and
    // 6384 bytes stay in pending_.
    pending_.erase(0, done);
}

int LogSection::Read(const Sink& sink) const {
    if (spilled_ > 0) {
        std::string buffer(kReadBytes, '\0');
        for (int64_t at = 0; at < spilled_;) {
            // The limit is spilled_, not the file's size, because stale bytes may lie beyond it.
            const size_t want = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(buffer.size()), spilled_ - at));
            ssize_t n = ::pread(fd_, buffer.data(), want, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return EIO;  // the file lost bytes it had taken
            at += n;
            if (int r = sink(std::string_view(buffer.data(), static_cast<size_t>(n)))) return r;
        }
    }
    // An empty section answers 0 without calling sink.
    return pending_.empty() ? 0 : sink(pending_);
}

const std::string& LogSection::text() const {
    text_.clear();
    (void)Read([this](std::string_view chunk) {
        text_ += chunk;
        return 0;
    });
    return text_;
}

std::ostream& operator<<(std::ostream& out, const LogSection& section) {
    return out << section.text();
}

}  // namespace engine

#include "engine/cookie_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/text_format.h"
#include "strings/string_table.h"

namespace engine {

namespace {

// A cookies.txt of any real browser is far smaller.
constexpr off_t kMaxCookieFileBytes = 16 * 1024 * 1024;

std::string Message(int id, const std::string& path) {
    return Printf(strings::Load(id).c_str(), ShownText(path).c_str());
}

bool CannotRead(platform::Error* error, const std::string& path, int error_number) {
    return platform::Fail(error, platform::ErrorCode::System, Message(9501, path), error_number);
}

bool Refuse(platform::Error* error, int id, const std::string& path) {
    return platform::Fail(error, platform::ErrorCode::Format, Message(id, path));
}

// The checks are made on the opened file itself, so the name cannot be swapped between
// the check and the read.
bool CheckCookieFile(const struct stat& st, const std::string& path, platform::Error* error) {
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxCookieFileBytes) return Refuse(error, 9502, path);
    if (st.st_uid != ::geteuid()) return Refuse(error, 9503, path);
    if (st.st_mode & (S_IROTH | S_IWOTH)) return Refuse(error, 9504, path);
    return true;
}

}  // namespace

bool ReadCookieFile(const std::string& path, std::string* text, platform::Error* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int failure = errno;
        if (fd >= 0) ::close(fd);
        return CannotRead(error, path, failure);
    }
    bool ok = CheckCookieFile(st, path, error);
    text->clear();
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            ok = CannotRead(error, path, errno);
        } else {
            text->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace engine

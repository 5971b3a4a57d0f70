#include "engine/cookie_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/text_format.h"
#include "strings/string_table.h"

namespace engine {

namespace {

// A cookies.txt of any real browser is far smaller.
constexpr off_t kMaxCookieFileBytes = 16 * 1024 * 1024;

std::string Message(int id, const std::string& path) {
    return Printf(strings::Load(id).c_str(), ShownText(path).c_str());
}

// The checks are made on the opened file itself, so the name cannot be swapped between
// the check and the read.
bool CheckCookieFile(const struct stat& st, const std::string& path, std::string* message) {
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxCookieFileBytes) {
        *message = Message(9502, path);
    } else if (st.st_uid != ::geteuid()) {
        *message = Message(9503, path);
    } else if (st.st_mode & (S_IROTH | S_IWOTH)) {
        *message = Message(9504, path);
    } else {
        return true;
    }
    return false;
}

}  // namespace

bool ReadCookieFile(const std::string& path, std::string* text, std::string* message) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        *message = Message(9501, path);
        return false;
    }
    bool ok = CheckCookieFile(st, path, message);
    text->clear();
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            *message = Message(9501, path);
            ok = false;
        } else {
            text->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace engine

/*
 * Lets login files in through one gate: OpenPrivateFile opens the path, checks the open descriptor
 * and hands it over, and the caller must close it. ReadCookieFile passes that gate and then
 * gathers the text block by block. Failures become a message built from a string number and the
 * path, kept apart as system errors with errno and format errors.
 */
#include "engine/cookie_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/text_format.h"
#include "strings/string_table.h"

namespace engine {

namespace {

// A cookies.txt or .netrc of any real user is far smaller.
constexpr off_t kMaxPrivateFileBytes = 16 * 1024 * 1024;

// Filled by position: unreadable, not_regular, not_own, shared.
const PrivateFileTexts kCookieTexts{9501, 9502, 9503, 9504};

std::string Message(int id, const std::string& path) {
    return Printf(strings::Load(id).c_str(), ShownText(path).c_str());
}

bool CannotRead(platform::Error* error, int id, const std::string& path, int error_number) {
    return platform::Fail(error, platform::ErrorCode::System, Message(id, path), error_number);
}

bool Refuse(platform::Error* error, int id, const std::string& path) {
    return platform::Fail(error, platform::ErrorCode::Format, Message(id, path));
}

bool CheckPrivateFile(const struct stat& st, const PrivateFileTexts& texts, const std::string& path,
                      platform::Error* error) {
    // A file of exactly 16777216 bytes still passes; directories, FIFOs and devices do not.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxPrivateFileBytes)
        return Refuse(error, texts.not_regular, path);
    if (st.st_uid != ::geteuid()) return Refuse(error, texts.not_own, path);
    if (st.st_mode & (S_IROTH | S_IWOTH)) return Refuse(error, texts.shared, path);
    return true;
}

}  // namespace

int OpenPrivateFile(const std::string& path, const PrivateFileTexts& texts,
                    platform::Error* error) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the check
    // then refuses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // Saved first because close may overwrite errno.
        const int failure = errno;
        if (fd >= 0) ::close(fd);
        CannotRead(error, texts.unreadable, path, failure);
        return -1;
    }
    if (CheckPrivateFile(st, texts, path, error)) return fd;
    ::close(fd);
    return -1;
}

bool ReadCookieFile(const std::string& path, std::string* text, platform::Error* error) {
    const int fd = OpenPrivateFile(path, kCookieTexts, error);
    if (fd < 0) return false;
    // A refused file leaves *text as it was; a read that fails midway leaves the part read so far.
    text->clear();
    char buffer[65536];
    bool ok = true;
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            ok = CannotRead(error, kCookieTexts.unreadable, path, errno);
        } else {
            text->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace engine

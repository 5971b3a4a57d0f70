#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/write_all.h"

namespace platform {

namespace {

// The rename is an entry of the folder: only the folder's own flush makes it last. A file
// system that cannot flush a folder has nothing to flush, so a failure here is no failure.
void FlushFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

bool FailErrno(Error* error, int failure) {
    return Fail(error, ErrorCode::System, std::strerror(failure), failure);
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view content, mode_t mode, Error* error) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return FailErrno(error, errno);
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    int failure = errno;
    if (::close(fd) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        failure = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return FailErrno(error, failure);
    }
    FlushFolderOf(path);
    return true;
}

}  // namespace platform

/*
 * Makes folders level by level, replaces files through a renamed temporary, looks for links in a
 * path and reads whole files. CreatePath shows its own messages, while the others only answer a
 * result and leave the message to their caller. ReplaceFile needs the target's folder to exist, so
 * CreatePath has to run before it.
 */
#include "setup/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "setup/texts.h"

namespace setup {

namespace {

bool CreateLevel(const std::string& level, bool follow, Prompter& prompter) {
    struct stat st {};
    const int found = follow ? stat(level.c_str(), &st) : lstat(level.c_str(), &st);
    if (found != 0) {
        if (mkdir(level.c_str(), 0755) == 0) return true;
        prompter.MessageBox(level + text::kMkdirFailedSuffix, msgbox::kIconError);
        return false;
    }
    if (S_ISDIR(st.st_mode)) return true;
    prompter.MessageBox(level + text::kFileInTheWaySuffix, msgbox::kIconError);
    return false;
}

}  // namespace

bool CreatePath(const std::string& path, const std::string& trusted, Prompter& prompter) {
    const std::string levels = path.back() == '/' ? path : path + "/";
    // The search starts at 1 to skip the root. With trusted "/opt/app/" (9 characters), "/opt"
    // ends at slash 4 and 5 < 9 lets it be a link, but "/opt/app" ends at 8 and 9 < 9 fails, so
    // lstat judges it.
    for (size_t slash = levels.find('/', 1); slash != std::string::npos;
         slash = levels.find('/', slash + 1)) {
        if (!CreateLevel(levels.substr(0, slash), slash + 1 < trusted.size(), prompter))
            return false;
    }
    return true;
}

int ReplaceFile(const std::string& target, const std::string& bytes, unsigned mode) {
    const size_t slash = target.rfind('/');
    // The temporary lies in the target's own folder because rename cannot cross file systems.
    std::string temp = target.substr(0, slash + 1) + ".setup-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return errno;
    int error = 0;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        fchmod(fd, static_cast<mode_t>(mode)) != 0)
        error = errno ? errno : EIO;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) unlink(temp.c_str());
    return error;
}

bool ReachedThroughLink(const std::string& folder, const std::string& path) {
    // The folder itself and the last component are not tested: for "/opt/app/" and
    // "/opt/app/a/b.txt" only "/opt/app/a" is.
    for (size_t slash = path.find('/', folder.size()); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        struct stat st {};
        if (lstat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    }
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, unsigned& mode) {
    struct stat st {};
    std::ifstream in(path, std::ios::binary);
    if (!in || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    bytes = all.str();
    mode = st.st_mode & 0777;
    return true;
}

}  // namespace setup

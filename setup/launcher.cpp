#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "setup/prompter.h"

namespace setup {

// Forks twice so that the started program is no child of setup (no zombie when setup ends
// first, and the uninstall worker outlives the request). The grandchild reports a failed
// exec through a close-on-exec pipe.
bool Launcher::Start(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        setsid();
        if (fork() != 0) _exit(0);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (chdir(cwd.c_str()) == 0) execvp(argv[0], argv.data());
        const char failed = 1;
        (void)!write(report[1], &failed, 1);
        _exit(127);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return false;
    }
    waitpid(child, nullptr, 0);
    char failed = 0;
    const bool started = read(report[0], &failed, 1) == 0;
    close(report[0]);
    return started;
}

bool Launcher::Open(const std::string& document, const std::string& cwd) {
    // A name starting with "-" would be read as an option of xdg-open.
    return Start("xdg-open", {document.starts_with('-') ? "./" + document : document}, cwd);
}

}  // namespace setup

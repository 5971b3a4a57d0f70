// rakuda: the desktop program. With reserve-set names (or /ALL) it runs them unattended and
// closes itself after the last; without a display it runs them offscreen, so it can run
// from cron. With URLs only it gives them to the window already running, or opens one with
// them. Its help and version need no display at all.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/ui/rakuda_app.h"
#include "engine/text_format.h"
#include "platform/desktop_notify.h"
#include "platform/locale.h"
#include "rakuda_version.h"
#include "strings/string_table.h"

namespace {

// rakuda-cli as the user finds it: beside this program when it is there (an installation,
// the release folder), else by its name on the PATH.
std::string CliPath() {
    std::error_code ec;
    const std::filesystem::path beside =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "rakuda-cli";
    return !ec && ::access(beside.c_str(), X_OK) == 0 ? beside.string() : "rakuda-cli";
}

// That the window needs a display, and where rakuda-cli is; the exit status of such a start.
int NeedsADisplay() {
    std::fputs(engine::Printf(strings::Load(9551).c_str(), CliPath().c_str()).c_str(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    switch (app::StartRequestOf(words)) {
        case app::StartRequest::Help:
            std::fputs(strings::Load(9550).c_str(), stdout);
            return 0;
        case app::StartRequest::Version:
            std::fputs("rakuda " RAKUDA_VERSION_TEXT "\n", stdout);
            return 0;
        case app::StartRequest::Program:
            break;
    }
    const char* platform_name = std::getenv("QT_QPA_PLATFORM");
    app::StartOptions options;
    options.display = platform::HasDisplay() || (platform_name && *platform_name);
    if (!options.display) {
        // A window nobody can see would wait for ever: only an unattended run, or URLs
        // handed to the window already running, go on.
        if (!app::QueuesReserveSets(words)) return NeedsADisplay();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication qt(argc, argv);
    platform::UseUserLocale();  // after Qt, which takes the whole of the user's locale
    std::vector<std::string> args(argv + 1, argv + argc);

    app::CRakudaApp app;
    if (!app.InitInstance(args, std::move(options)))
        return app.handed_over() ? 0 : app.wants_display() ? NeedsADisplay() : 1;
    const int code = app.Exec();
    const bool automatic = app.state().AutoRunMode;
    app.ExitInstance();
    return automatic ? app.ExitCode() : code;
}

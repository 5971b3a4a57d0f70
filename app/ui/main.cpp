// rakuda: the desktop program. With reserve-set names (or /ALL) it runs them unattended and
// closes itself after the last; without a display it runs offscreen, so it can run from cron.
// With URLs only it gives them to the window already running, or opens one with them.
#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/rakuda_app.h"
#include "platform/locale.h"

int main(int argc, char** argv) {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication qt(argc, argv);
    platform::UseUserLocale();  // after Qt, which takes the whole of the user's locale
    std::vector<std::string> args(argv + 1, argv + argc);

    app::CRakudaApp app;
    if (!app.InitInstance(args)) return app.handed_over() ? 0 : 1;
    const int code = app.Exec();
    const bool automatic = app.state().AutoRunMode;
    app.ExitInstance();
    return automatic ? app.ExitCode() : code;
}

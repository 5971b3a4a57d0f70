#pragma once
// A notification through the desktop's freedesktop notification service on the user's
// session bus (sd-bus, so the CLI and the window share it).
#include <string>

namespace platform {

// A graphical session: DISPLAY or WAYLAND_DISPLAY is set (and not empty).
bool HasDisplay();

// Shows `body` under `summary`, urgent for an error. Silent, and false, where there is no
// session bus or no running service; waits at most a second for the service.
bool SendDesktopNotification(const std::string& summary, const std::string& body, bool error);

}  // namespace platform

#pragma once
// The end of a run told through the desktop's notification service (freedesktop
// Notifications on the session bus), beside the run's sound. UI thread.
#include <QDBusConnection>
#include <QString>

namespace app {

// Shows `body` under `summary`. Silent, and false, where the bus or the service is
// missing; the call waits at most a second for the service's answer.
bool SendDesktopNotification(const QDBusConnection& bus, const QString& summary,
                             const QString& body, bool error);

// Whether the end of a run is notified: not while the window is the active one, and never
// without a display (an unattended run from cron runs offscreen).
bool WantsRunNotification(bool window_active);

}  // namespace app

/*
 * Takes the window icon from the desktop theme, with three built-in PNG sizes as the fallback.
 */
#include "platform/ui/app_icon.h"

#include "platform/desktop_identity.h"

namespace platform {

QIcon AppIcon() {
    QIcon built_in;
    for (const char* size : {"32", "64", "256"})
        built_in.addFile(QStringLiteral(":/rakuda/rakuda-%1.png").arg(QLatin1String(size)));
    return QIcon::fromTheme(QLatin1String(kAppIconName), built_in);
}

}  // namespace platform

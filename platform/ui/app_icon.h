#pragma once
// The program's icon for its windows: the desktop theme's "rakuda" (installed under
// hicolor by the package and setup), else the copy built into the program.
#include <QIcon>

namespace platform {

QIcon AppIcon();

}  // namespace platform

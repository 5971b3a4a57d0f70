#pragma once
// What a screen reader finds in a window: every control a user can reach has a name, and
// a progress bar tells its value.
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/control_id.h"

namespace dialog_test {

inline std::string AccessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed().toStdString() : std::string();
}

// The numbers of window's shown controls without an accessible name. Texts and group
// boxes are read as what they show.
inline std::vector<int> UnnamedControls(QWidget* window) {
    std::vector<int> unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (platform::ControlId(w) < 0 || !w->isVisibleTo(window)) continue;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w)) continue;
        if (AccessibleName(w).empty()) unnamed.push_back(platform::ControlId(w));
    }
    return unnamed;
}

}  // namespace dialog_test

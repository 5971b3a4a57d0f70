#pragma once
// Widgets carry the number of the control they stand for as their object name ("ctl1008"),
// so the code and the tests find them by number.
#include <QString>
#include <QWidget>

namespace platform {

inline QString ControlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

template <class W>
W* Numbered(W* widget, int id) {
    widget->setObjectName(ControlName(id));
    return widget;
}

template <class W>
W* FindControl(const QWidget* parent, int id) {
    return parent->findChild<W*>(ControlName(id));
}

// The number of a numbered control, or -1.
inline int ControlId(const QWidget* widget) {
    const QString name = widget ? widget->objectName() : QString();
    bool ok = false;
    const int id = name.startsWith(QStringLiteral("ctl")) ? name.mid(3).toInt(&ok) : -1;
    return ok ? id : -1;
}

}  // namespace platform

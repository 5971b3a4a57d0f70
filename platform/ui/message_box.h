#pragma once
// A program's message box: its caption, buttons, icon and answers as in msgbox::
// (platform/msgbox.h); a long message wraps and the box stays within the screen.
#include <QString>

class QWidget;

namespace platform {

// The window that owns a box or question asked by `asker`: the topmost modal window when
// one is open (a box owned by a window beneath it would open behind it, and the modal
// window would stop answering), else asker.
QWidget* FrontOwner(QWidget* asker);

// UI thread. Answers one of msgbox::kId*; the box is owned by FrontOwner(parent).
int ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags);

}  // namespace platform

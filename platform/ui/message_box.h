#pragma once
// A program's message box: its caption, buttons, icon and answers as in msgbox::
// (platform/msgbox.h); a long message wraps and the box stays within the screen.
#include <QString>

class QWidget;

namespace platform {

// UI thread. Answers one of msgbox::kId*.
int ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags);

}  // namespace platform

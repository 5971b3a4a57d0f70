#pragma once
// The program's message box: the application title (string 57344) as caption, buttons, icon and
// answers as in msgbox:: (engine/prompter.h).
#include <QString>

class QWidget;

namespace engine {

// UI thread. Answers one of msgbox::kId*.
int ShowMessageBox(QWidget* parent, const QString& text, unsigned flags);

}  // namespace engine

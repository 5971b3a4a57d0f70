#pragma once
// Rakuda's message box: the application title (string 57344) as caption.
#include <QString>

#include "platform/ui/message_box.h"
#include "strings/string_table.h"

namespace engine {

// UI thread. Answers one of msgbox::kId*.
inline int ShowMessageBox(QWidget* parent, const QString& text, unsigned flags) {
    return platform::ShowMessageBox(
        parent, QString::fromStdString(strings::Load(strings::kAppTitle)), text, flags);
}

}  // namespace engine

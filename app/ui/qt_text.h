#pragma once
// Conversions between the core's UTF-8 strings and Qt's, and the numbered texts as QString.
#include <QString>
#include <string>

#include "strings/string_table.h"

namespace app {

inline QString Qs(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string Std(const QString& text) {
    return text.toStdString();
}

inline QString NumberedText(int id) {
    return Qs(strings::Load(id));
}

}  // namespace app

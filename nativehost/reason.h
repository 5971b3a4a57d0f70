#pragma once
// A reason the host tells the browser: a text of the string table, with what the library or
// the system said after it.
#include <string>
#include <string_view>

#include "strings/string_table.h"

namespace nativehost {

inline std::string Reason(int text, std::string_view detail) {
    return strings::Load(text) + "：" + std::string(detail);
}

}  // namespace nativehost

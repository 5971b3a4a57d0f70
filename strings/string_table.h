#pragma once
// The program's numbered texts: tool tips under the number of their control, messages in
// the 3000 range, the application title 57344. Qt-free so the core may use it too.
#include <string>
#include <string_view>

namespace strings {

inline constexpr int kAppTitle = 57344;

// The text of a number; "" when the table holds none (a control without a tip).
std::string Load(int id);

// Whether the table holds the number.
bool Has(int id);

// The Japanese text of a system error number, its own (English) text in brackets after it.
std::string SystemErrorText(int error_number);

// The Japanese text of a libcurl result code, the library's detail in brackets after it
// (left out when empty).
std::string CurlErrorText(int curl_code, std::string_view detail);

// Whether the numbers are ascending without repeats, as the lookup needs.
bool TableSorted();

}  // namespace strings

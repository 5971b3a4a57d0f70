#pragma once
// The C library's locale as both programs use it.
namespace platform {

// The user's locale, so that libcurl's IDN step converts host names ("ラクダ.example" to
// "xn--pck8axh.example"), with two parts fixed: the character type is UTF-8 whatever the
// locale names (the program's text is UTF-8), and numbers keep the C form ("1.50", never
// "1,50"), so logs and counters read the same everywhere.
void UseUserLocale();

}  // namespace platform

/*
 * Takes the process-wide locale from the environment, then adjusts single categories.
 */
#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace platform {

void UseUserLocale() {
    // Must come first: LC_ALL would overwrite both categories set below.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace platform

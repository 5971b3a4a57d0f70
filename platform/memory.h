#pragma once
// Handing memory back to the system before the buffer that holds it is freed.
#include <cstddef>

namespace platform {

// Gives back the memory pages that lie wholly inside [begin, begin + length): a large
// buffer read front to back then costs only what is left unread. The bytes there read as
// zero afterwards; the buffer stays valid to free.
void ReleasePages(void* begin, std::size_t length);

}  // namespace platform

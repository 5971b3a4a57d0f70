#pragma once
// printf-style formatting into a string, for the engine's fixed message and log patterns.
// Never pass outside text as the format.
#include <string>

namespace engine {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace engine

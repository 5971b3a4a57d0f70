#pragma once
// What the fuzz targets share: the libFuzzer entry point they define, and checks that stop
// the run loudly in every build type (libFuzzer and the replay driver both take an abort as
// a finding and keep the input that caused it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The page URL every parser target resolves against.
inline constexpr char kPageUrl[] = "http://host/dir/index.html";

}  // namespace fuzz

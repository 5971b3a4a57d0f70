/*
 * Splits work over a few threads: PartCount picks the number of parts, RunParts runs and joins
 * them.
 */
#include "platform/parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

std::size_t PartCount(std::size_t size, std::size_t min_part) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // min_part divides, so it must not be 0; a size below it still gives one part.
    return std::max<std::size_t>(1, std::min<std::size_t>({cores, 4, size / min_part}));
}

void RunParts(std::size_t parts, const std::function<void(std::size_t)>& work) {
    std::vector<std::thread> helpers;
    try {
        for (std::size_t i = 1; i < parts; ++i) helpers.emplace_back(work, i);
    } catch (const std::system_error&) {
        // With two helpers started, parts 1 and 2 are taken, so this resumes at 3.
        for (std::size_t i = helpers.size() + 1; i < parts; ++i) work(i);
    }
    if (parts > 0) work(0);
    for (std::thread& t : helpers) t.join();
}

}  // namespace platform

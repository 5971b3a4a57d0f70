/*
 * Keeps one shared time up to which the bytes taken are paid; each Take moves it on and answers
 * how far it lies ahead.
 */
#include "engine/rate_limit.h"

#include <algorithm>

namespace engine {

void RateLimit::Reset(int64_t bytes_per_second) {
    std::lock_guard lock(lock_);
    rate_ = std::max<int64_t>(0, bytes_per_second);
    paid_until_ = Clock::time_point{};
}

RateLimit::Clock::duration RateLimit::Take(int64_t bytes, Clock::time_point now) {
    const int64_t rate = rate_.load(std::memory_order_relaxed);
    if (rate <= 0 || bytes <= 0) return Clock::duration::zero();
    std::lock_guard lock(lock_);
    const auto cost = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate)));
    // At 1000 bytes/s after a pause, 500 bytes cost 500 ms counted from now - 200 ms: the wait is
    // 300 ms.
    const Clock::time_point earliest = now - std::chrono::duration_cast<Clock::duration>(kBurst);
    paid_until_ = std::max(paid_until_, earliest) + cost;
    return std::max(paid_until_ - now, Clock::duration::zero());
}

}  // namespace engine

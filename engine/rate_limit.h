#pragma once
// The speed limit of a run (MaxSpeedKB): one total rate that all the run's workers share.
// Each worker pays here for the bytes it has read and waits when the run is ahead of the
// rate; a worker that reads less leaves the rest of the rate to the others. libcurl's own
// limit is per transfer and could not keep a total while workers come and go.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace engine {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    // UI thread, before the workers start: bytes per second, 0 or less for no limit.
    void Reset(int64_t bytes_per_second);
    // Any worker thread: `bytes` were read at `now`; answers how long the caller waits
    // before it reads on (zero without a limit).
    Clock::duration Take(int64_t bytes, Clock::time_point now);

    // Time the run may go unthrottled after a pause, so short idle spells are not lost.
    static constexpr std::chrono::milliseconds kBurst{200};

private:
    std::mutex lock_;
    // Read without the lock: without a limit every read of every worker passes here, and
    // must not meet the others at a shared lock.
    std::atomic<int64_t> rate_{0};
    Clock::time_point paid_until_{};  // when the bytes taken so far are paid for
};

}  // namespace engine

#include "engine/rate_limit.h"

#include <gtest/gtest.h>

namespace {

using engine::RateLimit;
using std::chrono::milliseconds;

milliseconds Ms(RateLimit::Clock::duration d) {
    return std::chrono::duration_cast<milliseconds>(d);
}

TEST(RateLimit, TakersShareOneRateAndAPauseBanksOnlyTheBurst) {
    RateLimit limit;
    const auto t0 = RateLimit::Clock::now();
    struct Step {
        int64_t bytes;
        milliseconds at, wait;
    };
    // 1000 bytes per second; two workers take turns, then the run pauses for 10 s.
    const Step steps[] = {
        {500, milliseconds(0), milliseconds(300)},  // 500 ms less the burst
        {500, milliseconds(0), milliseconds(800)},  // the other worker queues behind
        {1000, milliseconds(800), milliseconds(1000)},
        {100, milliseconds(10000), milliseconds(0)},    // within the burst after the pause
        {300, milliseconds(10000), milliseconds(200)},  // the burst is spent
    };
    limit.Reset(1000);
    for (const Step& s : steps) {
        EXPECT_EQ(Ms(limit.Take(s.bytes, t0 + s.at)), s.wait) << s.bytes << " at " << s.at.count();
    }
}

TEST(RateLimit, NoLimitNeverWaits) {
    RateLimit limit;
    const auto now = RateLimit::Clock::now();
    EXPECT_EQ(limit.Take(1 << 30, now), RateLimit::Clock::duration::zero());
    limit.Reset(1000);
    limit.Reset(0);
    EXPECT_EQ(limit.Take(1 << 30, now), RateLimit::Clock::duration::zero());
    limit.Reset(-5);
    EXPECT_EQ(limit.Take(1 << 30, now), RateLimit::Clock::duration::zero());
}

}  // namespace

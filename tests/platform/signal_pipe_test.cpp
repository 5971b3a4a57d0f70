#include "platform/signal_pipe.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <vector>

namespace {

using platform::SignalPipe;

std::vector<int> g_seen_before;

void RecordBefore(int number) {
    g_seen_before.push_back(number);
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// The signals wait on the pipe in order; the handling from before comes back afterwards,
// and a signal that is not watched keeps it meanwhile.
TEST(SignalPipe, CaughtSignalsWaitOnThePipeAndThePreviousHandlingReturns) {
    g_seen_before.clear();
    for (int number : {SIGTERM, SIGHUP, SIGUSR1}) std::signal(number, RecordBefore);
    {
        SignalPipe pipe({SIGTERM, SIGHUP});
        ASSERT_TRUE(pipe.ok());
        EXPECT_FALSE(Readable(pipe.fd()));
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        std::raise(SIGHUP);
        std::raise(SIGUSR1);
        EXPECT_TRUE(Readable(pipe.fd()));
        EXPECT_EQ(pipe.Take(), (std::vector<int>{SIGHUP, SIGTERM, SIGHUP}));
        EXPECT_FALSE(Readable(pipe.fd()));
        EXPECT_TRUE(pipe.Take().empty());
        EXPECT_EQ(g_seen_before, std::vector<int>{SIGUSR1});
    }
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    EXPECT_EQ(g_seen_before, (std::vector<int>{SIGUSR1, SIGTERM, SIGHUP}));
    for (int number : {SIGTERM, SIGHUP, SIGUSR1}) std::signal(number, SIG_DFL);
}

}  // namespace

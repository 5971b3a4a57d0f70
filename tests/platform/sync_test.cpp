/*
 * Exercises events and named locks, first within one process and then across fork. Where the
 * outcome is already decided the event tests wait with a zero timeout, so a wrong state fails at
 * once instead of hanging; untimed waits appear where another thread is going to call Set. The
 * lock tests share a fixture that points XDG_RUNTIME_DIR at a fresh temporary folder. Exclusion is
 * shown by a read, yield, write sequence on a plain counter, whose final value drops if two
 * holders overlap.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"

namespace {

using platform::Event;
using std::chrono::milliseconds;

TEST(Event, ManualStaysSetAutoIsConsumedByOneWait) {
    Event manual(Event::Reset::Manual, true);
    EXPECT_TRUE(manual.Wait(milliseconds(0)));
    EXPECT_TRUE(manual.Wait(milliseconds(0)));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(milliseconds(0)));

    Event automatic(Event::Reset::Auto, false);
    EXPECT_FALSE(automatic.Wait(milliseconds(0)));
    automatic.Set();
    EXPECT_TRUE(automatic.IsSet());  // looking does not consume
    EXPECT_TRUE(automatic.Wait(milliseconds(0)));
    EXPECT_FALSE(automatic.Wait(milliseconds(0)));
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    Event gate(Event::Reset::Auto, false);
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            gate.Wait();
            ++passed;
        });
    for (int i = 0; i < 3; ++i) {
        // The next Set waits until the previous waiter has been counted. An auto-reset event keeps
        // a single signalled state, so two Sets before a waiter runs could merge into one and
        // leave a thread blocked at join.
        gate.Set();
        while (passed.load() != i + 1) std::this_thread::yield();
        EXPECT_FALSE(gate.IsSet());
    }
    for (auto& t : threads) t.join();
}

TEST(WaitForEither, FirstHasPrecedenceAndOnlyTheWinnerIsConsumed) {
    struct {
        // The keyword enum is needed because Event also has a method named Reset, which hides the
        // type in a plain lookup.
        enum Event::Reset first_kind;
        bool first_set, second_set;
        int expected;
        bool first_after, second_after;
    } cases[] = {
        {Event::Reset::Auto, true, true, 0, false, true},
        {Event::Reset::Manual, true, true, 0, true, true},
        {Event::Reset::Auto, false, true, 1, false, false},
        {Event::Reset::Auto, false, false, -1, false, false},
    };
    for (const auto& c : cases) {
        Event first(c.first_kind, c.first_set);
        Event second(Event::Reset::Auto, c.second_set);
        // With both set the result is 0: an auto-reset first is consumed, a manual one stays set,
        // and second is left alone either way. With neither set the zero timeout gives -1.
        EXPECT_EQ(platform::WaitForEither(first, second, milliseconds(0)), c.expected);
        EXPECT_EQ(first.IsSet(), c.first_after);
        EXPECT_EQ(second.IsSet(), c.second_after);
    }
}

TEST(WaitForEither, WakesWhenEitherIsSetFromAnotherThread) {
    for (int which : {0, 1}) {
        Event stop(Event::Reset::Manual, false);
        Event token(Event::Reset::Auto, false);
        // The Set may come before or after the main thread begins to wait; the result must be the
        // same, since a set event keeps its state until a wait takes it.
        std::thread setter([&] { (which == 0 ? stop : token).Set(); });
        EXPECT_EQ(platform::WaitForEither(stop, token), which);
        setter.join();
    }
}

class NamedLockTest : public testing::Test {
protected:
    testing_support::TempDir runtime_;
    // Must follow runtime_, because members are initialised in order of declaration and this one
    // reads the folder's path.
    testing_support::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.str()};
};

TEST_F(NamedLockTest, ExcludesOtherThreadsAndIsReentrantForTheHolder) {
    platform::NamedLock a("Rakuda_ReserveList");
    platform::NamedLock b("Rakuda_ReserveList");
    ASSERT_TRUE(a.Lock());
    ASSERT_TRUE(b.TryLockFor(milliseconds(0)));  // same thread: held again, as a Windows mutex
    // Starts as true so that the check below passes only if the thread stored a failed attempt.
    bool other_got_it = true;
    std::thread([&] {
        platform::NamedLock c("Rakuda_ReserveList");
        other_got_it = c.TryLockFor(milliseconds(0));
    }).join();
    EXPECT_FALSE(other_got_it);
    b.Unlock();
    a.Unlock();
    std::thread([&] {
        platform::NamedLock c("Rakuda_ReserveList");
        other_got_it = c.TryLockFor(milliseconds(0));
    }).join();
    EXPECT_TRUE(other_got_it);
}

TEST_F(NamedLockTest, ThreadsOfOneProcessExcludeEachOther) {
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread builds its own object, so the exclusion has to come from the shared
            // name.
            platform::NamedLock lock("count");
            for (int i = 0; i < 200; ++i) {
                platform::NamedLockGuard guard(lock);
                int n = counter;
                // Yielding between read and write widens the window in which a second holder would
                // read the same n and lose an update.
                std::this_thread::yield();
                counter = n + 1;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 800);
}

TEST_F(NamedLockTest, NameCannotLeaveTheRuntimeFolder) {
    platform::NamedLock lock("../../escape/x");
    ASSERT_TRUE(lock.Lock());
    lock.Unlock();
    for (const auto& entry : std::filesystem::directory_iterator(runtime_.path()))
        EXPECT_EQ(entry.path().filename().string().find('/'), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(runtime_.path()), {}), 1);
    // Seen from the runtime folder, ../../escape is this path two levels up.
    EXPECT_FALSE(std::filesystem::exists(runtime_.path().parent_path().parent_path() / "escape"));
}

// Two processes add to a counter file under the lock with a read, pause, write sequence
// that loses updates unless the lock excludes the other process.
TEST_F(NamedLockTest, TwoProcessesContend) {
    const std::string counter = runtime_.str() + "/counter";
    testing_support::WriteFile(counter, "0");
    constexpr int kRounds = 50;
    auto work = [&] {
        platform::NamedLock lock("shared");
        for (int i = 0; i < kRounds; ++i) {
            platform::NamedLockGuard guard(lock);
            int n = std::stoi(testing_support::ReadFile(counter));
            std::this_thread::yield();
            testing_support::WriteFile(counter, std::to_string(n + 1));
        }
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        // _exit keeps the child from returning into the test runner, which would then go on with
        // the remaining tests in two processes.
        _exit(0);
    }
    work();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testing_support::ReadFile(counter), std::to_string(2 * kRounds));
}

TEST_F(NamedLockTest, HeldInAnotherProcessTimesOut) {
    // Two pipes order the processes: ready tells the parent that the child has been through Lock,
    // and release keeps the child alive until the parent's timed attempt is over.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    char byte = 0;
    if (child == 0) {
        platform::NamedLock lock("held");
        bool ok = lock.Lock();
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(ok ? 0 : 1);
    }
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    platform::NamedLock lock("held");
    EXPECT_FALSE(lock.TryLockFor(milliseconds(20)));
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    EXPECT_TRUE(lock.Lock());  // the child's exit releases it
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace

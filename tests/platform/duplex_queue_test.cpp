#include "platform/duplex_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Queue = platform::DuplexQueue<std::string, std::string>;
constexpr auto kWait = std::chrono::milliseconds(2000);

// Dispatches until `count` messages were handled; answers what was handled, in order.
std::vector<std::string> Drain(Queue& queue, size_t count) {
    std::vector<std::string> handled;
    while (handled.size() < count) {
        queue.DispatchOne(
            [&](std::string& sent) {
                handled.push_back("sent " + sent);
                return static_cast<int>(sent.size());
            },
            [&](std::string& posted) { handled.push_back("posted " + posted); }, kWait);
    }
    return handled;
}

TEST(DuplexQueue, SentMessagesGoFirstAndGetTheirAnswers) {
    Queue queue;
    queue.Post("a");
    queue.Post("b");
    queue.Post("dropped");
    queue.ForgetPosted([](const std::string& m) { return m == "dropped"; });
    std::atomic<int> answer{-1};
    std::thread sender([&] { answer = queue.Send("four"); });
    // The sender is queued before the posted messages are handled.
    while (true) {
        bool served = false;
        queue.ServeSent([&](std::string& m) {
            served = true;
            return static_cast<int>(m.size());
        });
        if (served) break;
        std::this_thread::yield();
    }
    sender.join();
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(Drain(queue, 2), (std::vector<std::string>{"posted a", "posted b"}));
    EXPECT_FALSE(queue.DispatchOne([](std::string&) { return 0; }, [](std::string&) {},
                                   std::chrono::milliseconds(10)));
}

TEST(DuplexQueue, AnUntakenSendIsWithdrawnWhenItsSenderGivesUp) {
    Queue queue;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        EXPECT_EQ(queue.Send(
                      "question", [&] { return stop.load(); }, 2),
                  2);
    });
    stop = true;
    sender.join();
    EXPECT_FALSE(queue.DispatchOne([](std::string&) { return 0; }, [](std::string&) {},
                                   std::chrono::milliseconds(10)));
}

// A quiet post wakes the consumer only while it has not promised to look again; either way
// it keeps its place among the posts and the next dispatch finds it.
TEST(DuplexQueue, QuietPostsWakeNobodyWhileTheConsumerPolls) {
    Queue queue;
    int wakes = 0;
    queue.SetArrivalHook([&] { ++wakes; });
    queue.PostQuietly("a");
    EXPECT_EQ(wakes, 1);  // nobody promised to look
    queue.StartPolling();
    queue.PostQuietly("b");
    queue.Post("c");
    queue.PostQuietly("d");
    EXPECT_EQ(wakes, 2);               // only the plain post
    EXPECT_FALSE(queue.EndPolling());  // messages wait: whoever polled must dispatch them
    queue.PostQuietly("e");
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(Drain(queue, 5), (std::vector<std::string>{"posted a", "posted b", "posted c",
                                                         "posted d", "posted e"}));
    EXPECT_TRUE(queue.EndPolling());
}

}  // namespace

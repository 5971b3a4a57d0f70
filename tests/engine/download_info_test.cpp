#include "engine/download_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/message_queue.h"

using engine::CDownloadInfo;
using engine::DownloadOwner;
using engine::MessageQueue;
using engine::WM_DL_ASKOVERWRITE;
using engine::WM_DL_ASKPASSWORD;
using engine::WM_DL_PROGRESS;
using engine::WM_DL_THREADOK;

namespace {

// Hands the token back after each message, as the window does once it has read the fields.
struct Recorder : DownloadOwner {
    std::vector<unsigned> posted;
    void Post(unsigned message, CDownloadInfo*) override {
        posted.push_back(message);
        CDownloadInfo::UiToken().Set();
    }
    int Send(unsigned message, CDownloadInfo* info) override {
        Post(message, info);
        return 6;
    }
};

TEST(CDownloadInfo, TheUiTokenLivesWithTheContextsAndStartsSet) {
    {
        CDownloadInfo first(0);
        EXPECT_TRUE(CDownloadInfo::UiToken().IsSet());
        CDownloadInfo::UiToken().Wait();
        CDownloadInfo second(1);  // the token stays the one of the first
        EXPECT_FALSE(CDownloadInfo::UiToken().IsSet());
    }
    CDownloadInfo again(0);  // a new token once every context was gone
    EXPECT_TRUE(CDownloadInfo::UiToken().IsSet());
}

TEST(CDownloadInfo, NotificationWaitsForTheTokenAndGivesWayToCancel) {
    struct Case {
        bool cancel, abandoned;
        bool posted;
    };
    for (const Case c : {Case{false, false, true},
                         {true, false, false},
                         {false, true, false},
                         {true, true, false}}) {
        CDownloadInfo info(0);
        Recorder owner;
        info.owner = &owner;
        if (c.cancel) info.cancel_event.Set();
        if (c.abandoned) info.Abandon();
        int filled = 0;
        EXPECT_EQ(info.NotifyOwner(WM_DL_PROGRESS, [&](CDownloadInfo&) { ++filled; }), c.posted);
        EXPECT_EQ(info.AskOwner(WM_DL_ASKOVERWRITE) == 6, c.posted);
        EXPECT_EQ(owner.posted.size(), c.posted ? 2u : 0u);
        EXPECT_EQ(filled, c.posted ? 1 : 0);
        EXPECT_TRUE(CDownloadInfo::UiToken().IsSet());  // never lost on the way
    }
}

TEST(MessageQueue, KeepsSentAndPostedApart) {
    CDownloadInfo a(0), b(1);
    MessageQueue queue;
    queue.Post(WM_DL_PROGRESS, &a);
    queue.Post(WM_DL_THREADOK, &b);
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = queue.Send(WM_DL_ASKPASSWORD, &a); });
    std::vector<unsigned> handled;
    auto handler = [&](unsigned m, CDownloadInfo*) {
        handled.push_back(m);
        return 2;
    };
    while (answer == 0) queue.ServeSent(handler);  // answers the send, leaves the posts
    worker.join();
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(handled, std::vector<unsigned>{WM_DL_ASKPASSWORD});
    queue.Forget(&a);
    while (queue.DispatchOne(handler, std::chrono::milliseconds(0))) {
    }
    EXPECT_EQ(handled, (std::vector<unsigned>{WM_DL_ASKPASSWORD, WM_DL_THREADOK}));
}

}  // namespace

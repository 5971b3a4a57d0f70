/*
 * Checks how a CDownloadInfo talks to its owner and how a MessageQueue carries such talk between
 * threads. Report fills a Progress and wakes the owner with a post, AskOwner puts a question
 * through the owner's Send, and both do nothing once the cancel event is set or Abandon was
 * called. Reports that wait are gathered in a slot until TakeProgress empties it. In the queue a
 * sent question blocks the asking thread and is served apart from the posts.
 */
#include "engine/download_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/message_queue.h"

using engine::Answer;
using engine::CDownloadInfo;
using engine::DownloadOwner;
using engine::kMaskByteCount;
using engine::kMaskJobResult;
using engine::kMaskListEntry;
using engine::kMaskStatus;
using engine::kOverwriteYes;
using engine::MessageHandler;
using engine::MessageQueue;
using engine::OverwriteQuestion;
using engine::PasswordAnswer;
using engine::PasswordQuestion;
using engine::Progress;
using engine::Question;
using engine::WM_DL_PROGRESS;
using engine::WM_DL_THREADOK;

namespace {

// The number a posted message or question is recorded under.
constexpr unsigned kAsked = 0x403;

// Logs the message numbers in order of arrival. Send logs kAsked through Post, so wakes and
// questions are counted in one vector.
struct Recorder : DownloadOwner {
    std::vector<unsigned> posted;
    void Post(unsigned message, CDownloadInfo*) override { posted.push_back(message); }
    Answer Send(CDownloadInfo* info, Question) override {
        Post(kAsked, info);
        return engine::OverwriteAnswerFor(kOverwriteYes, "");
    }
};

TEST(CDownloadInfo, ReportAndQuestionGiveWayToCancel) {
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
        EXPECT_EQ(info.Report(kMaskStatus, [&](Progress&) { ++filled; }), c.posted);
        // The answer may be empty, so it is tested before its choice is read. An undisturbed pass
        // logs two entries, the wake and kAsked; a cancelled or abandoned one logs none and never
        // runs the fill callback.
        const auto answer = info.AskOwner(OverwriteQuestion{});
        EXPECT_EQ(answer && answer->choice == kOverwriteYes, c.posted);
        EXPECT_EQ(owner.posted.size(), c.posted ? 2u : 0u);
        EXPECT_EQ(filled, c.posted ? 1 : 0);
    }
}

// One wake while the slot holds anything; progress after the last list entry or job result
// is latest-wins, list entries and job results keep their place and their fields.
TEST(CDownloadInfo, TheSlotMergesProgressButKeepsListEntriesAndResults) {
    CDownloadInfo info(0);
    Recorder owner;
    info.owner = &owner;
    auto bytes = [&](const char* text) {
        // A fatal assertion needs a function returning void, and it leaves this lambda, not the
        // test.
        ASSERT_TRUE(info.Report(kMaskByteCount, [&](Progress& p) { p.byte_count_text = text; }));
    };
    auto entry = [&](const char* url, const char* text) {
        ASSERT_TRUE(info.Report(kMaskListEntry | kMaskByteCount, [&](Progress& p) {
            p.list_url = url;
            p.byte_count_text = text;
        }));
    };
    // "1", "s" and "2" share one element, which entry "a" then completes with "3". "4" and "5"
    // start the second, which becomes entry "b" with "6"; the job result is the third and "7"
    // opens the fourth.
    bytes("1");
    ASSERT_TRUE(info.Report(kMaskStatus, [](Progress& p) { p.status_text = "s"; }));
    bytes("2");
    entry("a", "3");
    bytes("4");
    bytes("5");
    entry("b", "6");
    info.ReportUncancelled(kMaskJobResult, [](Progress& p) { p.job_result = "b -> row"; });
    bytes("7");
    EXPECT_EQ(owner.posted, std::vector<unsigned>{WM_DL_PROGRESS});
    std::vector<Progress> taken = info.TakeProgress();
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].mask, kMaskListEntry | kMaskByteCount | kMaskStatus);
    EXPECT_EQ(taken[0].list_url, "a");
    EXPECT_EQ(taken[0].byte_count_text, "3");
    EXPECT_EQ(taken[0].status_text, "s");
    EXPECT_EQ(taken[1].list_url, "b");
    EXPECT_EQ(taken[1].byte_count_text, "6");
    EXPECT_EQ(taken[2].mask, kMaskJobResult);
    EXPECT_EQ(taken[2].job_result, "b -> row");
    EXPECT_EQ(taken[3].mask, kMaskByteCount);
    EXPECT_EQ(taken[3].byte_count_text, "7");
    bytes("8");  // the slot was emptied: a new wake
    EXPECT_EQ(owner.posted, (std::vector<unsigned>{WM_DL_PROGRESS, WM_DL_PROGRESS}));
    ASSERT_EQ(info.TakeProgress().size(), 1u);
}

TEST(MessageQueue, KeepsSentAndPostedApart) {
    CDownloadInfo a(0), b(1);
    MessageQueue queue;
    queue.Post(WM_DL_PROGRESS, &a);
    queue.Post(WM_DL_THREADOK, &b);
    // 0 means no answer yet, so the handler has to answer with a value other than 0 or the serving
    // loop would never end.
    std::atomic<int> answer{0};
    std::thread worker(
        [&] { answer = std::get<PasswordAnswer>(queue.Send(&a, PasswordQuestion{})).choice; });
    std::vector<unsigned> handled;
    const MessageHandler handler{[&](unsigned m, CDownloadInfo*) { handled.push_back(m); },
                                 [&](CDownloadInfo*, const Question&) -> Answer {
                                     handled.push_back(kAsked);
                                     return PasswordAnswer{engine::msgbox::kIdCancel, "", ""};
                                 }};
    // Answers the question, leaves the posts.
    while (answer == 0) queue.ServeSent(handler.question);
    worker.join();
    EXPECT_EQ(answer, engine::msgbox::kIdCancel);
    EXPECT_EQ(handled, std::vector<unsigned>{kAsked});
    // Drops the progress post of a, so b's message is what remains to dispatch. The zero wait
    // below lets DispatchOne return false as soon as the queue is empty.
    queue.Forget(&a);
    while (queue.DispatchOne(handler, std::chrono::milliseconds(0))) {
    }
    EXPECT_EQ(handled, (std::vector<unsigned>{kAsked, WM_DL_THREADOK}));
}

}  // namespace

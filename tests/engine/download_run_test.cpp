#include "engine/download_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/download_info.h"

using engine::CDownloadInfo;
using engine::CDownloadRun;

namespace {

TEST(CDownloadRun, HandsOutEachJobOnceInOrder) {
    CDownloadRun run;
    run.ResetJobs();
    for (const char* u : {"a", "b", "a"}) run.AddJob(u);  // duplicates are separate jobs
    EXPECT_EQ(run.pending, (std::vector<uint16_t>{1, 1, 1}));
    EXPECT_EQ(run.TakeNextJob(), 0);
    EXPECT_EQ(run.TakeNextJob(), 1);
    EXPECT_FALSE(run.JobsExhausted());
    EXPECT_EQ(run.TakeNextJob(), 2);
    EXPECT_TRUE(run.JobsExhausted());  // a worker still waiting to start may end at once
    EXPECT_EQ(run.TakeNextJob(), -1);
    EXPECT_EQ(run.TakeNextJob(), -1);
}

TEST(CDownloadRun, ConcurrentWorkersNeverShareAJob) {
    CDownloadRun run;
    run.ResetJobs();
    for (int i = 0; i < 3000; ++i) run.AddJob("u");
    std::vector<int> taken[3];
    std::vector<std::thread> workers;
    for (auto& mine : taken) {
        workers.emplace_back([&run, &mine] {
            for (int j; (j = run.TakeNextJob()) >= 0;) {
                mine.push_back(j);
                run.MarkFetched(j);
            }
        });
    }
    for (auto& w : workers) w.join();
    std::vector<int> all;
    for (auto& t : taken) all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(all[i], i);
    EXPECT_TRUE(std::all_of(run.pending.begin(), run.pending.end(), [](auto p) { return p == 0; }));
}

TEST(CDownloadRun, TwoJobsThreeWorkersLeaveTheThirdWithout) {
    CDownloadRun run;
    run.ResetJobs();
    run.AddJob("a");
    run.AddJob("b");
    EXPECT_GE(run.TakeNextJob(), 0);
    EXPECT_GE(run.TakeNextJob(), 0);
    EXPECT_EQ(run.TakeNextJob(), -1);
}

TEST(CDownloadRun, ResetStartsAFreshRun) {
    CDownloadRun run;
    run.AddJob("old");
    run.TakeNextJob();
    run.SetError();
    run.MarkFetched(0);
    run.ResetJobs();
    run.AddJob("new");
    EXPECT_EQ(run.error_occurred, 0);
    EXPECT_EQ(run.job_list, std::vector<std::string>{"new"});
    EXPECT_EQ(run.Pending(0), 1);
    EXPECT_EQ(run.TakeNextJob(), 0);
}

TEST(CDownloadRun, MarkFetchedIgnoresIndexesOutsideTheList) {
    CDownloadRun run;
    run.AddJob("a");
    run.MarkFetched(-1);
    run.MarkFetched(1);
    EXPECT_EQ(run.Pending(0), 1);
}

TEST(CDownloadRun, TheLastJobHoldingANameDecidesAboutItsFile) {
    CDownloadRun run;
    const auto open_new = [](bool* created) { return *created = true; };
    const auto open_found = [](bool*) { return true; };
    int closes = 0;
    bool unwritten_seen = false;
    const auto close = [&](bool unwritten) {
        ++closes;
        unwritten_seen = unwritten;
        return unwritten;  // as a job that then removes the empty file
    };
    // The same URL twice in the list: two jobs hold the one file.
    ASSERT_TRUE(run.OpenForUrl("f.bin", "u", open_new));
    ASSERT_TRUE(run.OpenForUrl("f.bin", "u", open_found));
    run.CloseForUrl("f.bin", close);
    EXPECT_EQ(closes, 0);  // the other job may still write to it
    run.CloseForUrl("f.bin", close);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(unwritten_seen);
    EXPECT_FALSE(run.WrittenForOtherUrl("f.bin", "v"));  // no file left: free for every URL

    ASSERT_TRUE(run.OpenForUrl("f.bin", "v", open_new));
    run.WroteTo("f.bin");
    run.CloseForUrl("f.bin", close);
    EXPECT_FALSE(unwritten_seen);
    EXPECT_TRUE(run.WrittenForOtherUrl("f.bin", "u"));
}

TEST(CDownloadRun, AnAbandonedWorkerReachesNothing) {
    CDownloadRun run;
    run.AddJob("a");
    run.AddJob("b");
    CDownloadInfo info(0);
    info.Abandon();
    int taken = 0;
    std::thread worker([&] {
        CDownloadInfo::SetCurrentWorker(&info);
        taken = run.TakeNextJob();
        run.MarkFetched(0);
        run.SetError();
    });
    worker.join();
    EXPECT_EQ(taken, -1);
    EXPECT_EQ(run.Pending(0), 1);
    EXPECT_EQ(run.error_occurred, 0);
    EXPECT_EQ(run.TakeNextJob(), 0);  // other threads still get jobs
}

}  // namespace

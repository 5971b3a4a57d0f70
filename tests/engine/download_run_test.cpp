/*
 * Checks the state that the workers of one run share: the job list with its pending counts, the
 * error flag and the record of which URL holds which file name. A worker takes an index with
 * TakeNextJob until it gets -1 and reports it back with MarkFetched. Files are opened and closed
 * through callbacks, so the run can decide when the last holder closes and whether anything was
 * written. ResetJobs comes before the jobs of a new run are added.
 */
#include "engine/download_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "engine/download_info.h"
#include "tests/support/test_support.h"

using engine::CDownloadInfo;
using engine::CDownloadRun;

namespace {

TEST(CDownloadRun, HandsOutEachJobOnceInOrder) {
    CDownloadRun run;
    CDownloadInfo w(0);
    run.ResetJobs();
    for (const char* u : {"a", "b", "a"}) run.AddJob(u);  // duplicates are separate jobs
    // pending runs parallel to the job list: AddJob puts a 1 there and MarkFetched brings it to 0.
    EXPECT_EQ(run.pending, (std::vector<uint16_t>{1, 1, 1}));
    EXPECT_EQ(run.TakeNextJob(w), 0);
    EXPECT_EQ(run.TakeNextJob(w), 1);
    EXPECT_FALSE(run.JobsExhausted());
    EXPECT_EQ(run.TakeNextJob(w), 2);
    EXPECT_TRUE(run.JobsExhausted());  // a worker still waiting to start may end at once
    EXPECT_EQ(run.TakeNextJob(w), -1);
    EXPECT_EQ(run.TakeNextJob(w), -1);
}

TEST(CDownloadRun, ConcurrentWorkersNeverShareAJob) {
    CDownloadRun run;
    run.ResetJobs();
    for (int i = 0; i < 3000; ++i) run.AddJob("u");
    std::vector<int> taken[3];
    CDownloadInfo contexts[3] = {CDownloadInfo(0), CDownloadInfo(1), CDownloadInfo(2)};
    std::vector<std::thread> workers;
    for (int n = 0; n < 3; ++n) {
        // The init captures bind this worker's own vector and context when the thread is created.
        // Capturing n by reference would be wrong, as the loop goes on changing it; with separate
        // vectors no lock is needed.
        workers.emplace_back([&run, &mine = taken[n], &w = contexts[n]] {
            for (int j; (j = run.TakeNextJob(w)) >= 0;) {
                mine.push_back(j);
                run.MarkFetched(w, j);
            }
        });
    }
    for (auto& w : workers) w.join();
    std::vector<int> all;
    for (auto& t : taken) all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    // The size shows that no job was lost, and the comparison with 0 to 2999 that none was handed
    // out twice.
    ASSERT_EQ(all.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(all[i], i);
    EXPECT_TRUE(std::all_of(run.pending.begin(), run.pending.end(), [](auto p) { return p == 0; }));
}

TEST(CDownloadRun, TwoJobsThreeWorkersLeaveTheThirdWithout) {
    CDownloadRun run;
    CDownloadInfo w(0);
    run.ResetJobs();
    run.AddJob("a");
    run.AddJob("b");
    EXPECT_GE(run.TakeNextJob(w), 0);
    EXPECT_GE(run.TakeNextJob(w), 0);
    EXPECT_EQ(run.TakeNextJob(w), -1);
}

TEST(CDownloadRun, ResetStartsAFreshRun) {
    CDownloadRun run;
    CDownloadInfo w(0);
    run.AddJob("old");
    run.TakeNextJob(w);
    run.SetError(w);
    run.MarkFetched(w, 0);
    // Everything the old run left must go: its list, the position of the next job, the error and
    // the pending counts.
    run.ResetJobs();
    run.AddJob("new");
    EXPECT_EQ(run.error_occurred, 0);
    ASSERT_EQ(run.JobCount(), 1);
    EXPECT_EQ(run.job_list[0], "new");
    EXPECT_EQ(run.Pending(0), 1);
    EXPECT_EQ(run.TakeNextJob(w), 0);
}

TEST(CDownloadRun, MarkFetchedIgnoresIndexesOutsideTheList) {
    CDownloadRun run;
    CDownloadInfo w(0);
    run.AddJob("a");
    // With one job, index 0 is the sole valid one; -1 and 1 lie just outside on either side.
    run.MarkFetched(w, -1);
    run.MarkFetched(w, 1);
    EXPECT_EQ(run.Pending(0), 1);
}

TEST(CDownloadRun, TheLastJobHoldingANameDecidesAboutItsFile) {
    CDownloadRun run;
    CDownloadInfo w(0);
    // The return value says whether the opening succeeded, *created whether it made a new file.
    // open_found leaves the flag alone.
    const auto open_new = [](bool* created) { return *created = true; };
    const auto open_found = [](bool*) { return true; };
    int closes = 0;
    bool unwritten_seen = false;
    // unwritten is true when the file was created here and no WroteTo followed. Returning true
    // tells the run that the file is gone, which frees the name.
    const auto close = [&](bool unwritten) {
        ++closes;
        unwritten_seen = unwritten;
        return unwritten;  // as a job that then removes the empty file
    };
    // The same URL twice in the list: two jobs hold the one file.
    ASSERT_TRUE(run.OpenForUrl("f.bin", "u", open_new));
    ASSERT_TRUE(run.OpenForUrl("f.bin", "u", open_found));
    run.CloseForUrl(w, "f.bin", close);
    EXPECT_EQ(closes, 0);  // the other job may still write to it
    run.CloseForUrl(w, "f.bin", close);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(unwritten_seen);
    EXPECT_FALSE(run.WrittenForOtherUrl("f.bin", "v"));  // no file left: free for every URL

    ASSERT_TRUE(run.OpenForUrl("f.bin", "v", open_new));
    run.WroteTo("f.bin");
    run.CloseForUrl(w, "f.bin", close);
    EXPECT_FALSE(unwritten_seen);
    EXPECT_TRUE(run.WrittenForOtherUrl("f.bin", "u"));
}

TEST(CDownloadRun, AnOpeningHoldsBackOnlyItsOwnName) {
    CDownloadRun run;
    const auto open_new = [](bool* created) { return *created = true; };
    // These futures live outside the callback because the destructor of a std::async future waits.
    // A local one for a.bin would wait for an opening that cannot finish before the callback
    // returns.
    std::future<bool> other_name, same_name;
    bool other_name_in_time = false, same_name_opened = false;
    ASSERT_TRUE(run.OpenForUrl("a.bin", "u", [&](bool* created) {
        // While a.bin is being opened another name opens at once...
        other_name =
            std::async(std::launch::async, [&] { return run.OpenForUrl("b.bin", "v", open_new); });
        other_name_in_time =
            other_name.wait_for(testing_support::kWaitBound) == std::future_status::ready;
        // ...and another URL's job on a.bin waits until it finds it taken.
        same_name = std::async(std::launch::async, [&] {
            return run.OpenForUrl("a.bin", "w", [&](bool*) { return same_name_opened = true; });
        });
        return *created = true;
    }));
    EXPECT_TRUE(other_name_in_time);
    EXPECT_TRUE(other_name.get());
    // Asked after the opening of a.bin has returned; the second opening then fails without calling
    // its callback.
    EXPECT_FALSE(same_name.get());
    EXPECT_FALSE(same_name_opened);
}

TEST(CDownloadRun, AnAbandonedWorkerReachesNothing) {
    CDownloadRun run;
    run.AddJob("a");
    run.AddJob("b");
    CDownloadInfo info(0), other(1);
    info.Abandon();
    int taken = 0;
    std::thread worker([&] {
        // Index 0 is valid and its job pending, so the abandonment alone explains why nothing
        // changes.
        taken = run.TakeNextJob(info);
        run.MarkFetched(info, 0);
        run.SetError(info);
    });
    worker.join();
    EXPECT_EQ(taken, -1);
    EXPECT_EQ(run.Pending(0), 1);
    EXPECT_EQ(run.error_occurred, 0);
    EXPECT_EQ(run.TakeNextJob(other), 0);  // other workers still get jobs
}

}  // namespace

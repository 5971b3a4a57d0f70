// The second link level: four jobs share the pages, and their files are merged once each.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "extract/second_level.h"
#include "tests/support/test_support.h"

using engine::CUrlInfoArray;
using engine::Prompter;
using extract::CHtmlDownInfo;
using extract::FetchResult;
using extract::HtmlFetchQueue;
using extract::kAnalyzeDone;
using extract::kAnalyzeFrameset;
using extract::SecondLevelFetch;

namespace {

class SilentPrompter : public Prompter {
public:
    int MessageBox(const std::string&, unsigned) override { return engine::msgbox::kIdOk; }
};

struct Level {
    std::array<CHtmlDownInfo, 4> jobs;
    std::set<int> fetched_by[4];  // page indexes each job fetched
    std::vector<SecondLevelFetch::PageResult> results;
};

// Pages 0..n-1 on disk, page i holding its own file and one shared by all pages.
void RunLevel(int pages, const testing_support::TempDir& dir, Level& level) {
    CHtmlDownInfo& first = level.jobs[0];
    first.page_url = "file://" + dir.str() + "/index.html";
    first.type_extensions[0] = ".jpg";
    first.type_flags[0] = 1;
    first.found_files.AddNew(1, "file://" + dir.str() + "/top.jpg", "");
    for (int i = 0; i < pages; ++i) {
        const std::string name = "p" + std::to_string(i) + ".html";
        testing_support::WriteFile(dir.path() / name, "<a href=own" + std::to_string(i) +
                                                          ".jpg>own</a><a href=shared.jpg>s</a>");
        first.pages_to_follow.AddNew(1, "file://" + dir.str() + "/" + name, "");
    }
    testing_support::WriteFile(dir.path() / "p8.html", "<frameset cols=*,*></frameset>");
    level.jobs[3].found_files.AddNew(1, "file:///stale.jpg", "");  // from an earlier run

    HtmlFetchQueue queue;
    SilentPrompter prompter;
    SecondLevelFetch second({&level.jobs[0], &level.jobs[1], &level.jobs[2], &level.jobs[3]});
    second.Start(&queue, nullptr);
    while (!second.Finished()) {
        queue.DispatchOne(
            prompter,
            [&](FetchResult, CHtmlDownInfo* job) {
                const int slot = static_cast<int>(job - level.jobs.data());
                level.fetched_by[slot].insert(job->page_index);
                level.results.push_back(second.OnFetchDone(job, prompter));
            },
            std::chrono::milliseconds(100));
    }
    second.Merge();
}

std::vector<std::string> Names(const CUrlInfoArray& files) {
    std::vector<std::string> names;
    for (const auto& e : files) names.push_back(e->url.substr(e->url.rfind('/') + 1));
    return names;
}

TEST(SecondLevel, ThreePagesUseThreeJobs) {
    testing_support::TempDir dir;
    Level level;
    RunLevel(3, dir, level);
    EXPECT_EQ(level.fetched_by[0], (std::set<int>{0}));
    EXPECT_EQ(level.fetched_by[1], (std::set<int>{1}));
    EXPECT_EQ(level.fetched_by[2], (std::set<int>{2}));
    EXPECT_TRUE(level.fetched_by[3].empty());
    // Job 1's own page appends directly; the others are merged, each URL once.
    std::vector<std::string> names = Names(level.jobs[0].found_files);
    EXPECT_EQ(names, (std::vector<std::string>{"top.jpg", "own0.jpg", "shared.jpg", "own1.jpg",
                                               "own2.jpg"}));
}

TEST(SecondLevel, NinePagesAreSharedByFourJobs) {
    testing_support::TempDir dir;
    Level level;
    RunLevel(9, dir, level);
    std::set<int> all;
    for (const auto& pages : level.fetched_by) {
        EXPECT_FALSE(pages.empty());
        for (int p : pages) EXPECT_TRUE(all.insert(p).second) << "page " << p << " twice";
    }
    EXPECT_EQ(all.size(), 9u);
    ASSERT_EQ(level.results.size(), 9u);
    for (const auto& r : level.results) {
        EXPECT_EQ(r.fetch_result, FetchResult::Ok);
        EXPECT_EQ(r.analysis, r.page_index == 8 ? kAnalyzeFrameset : kAnalyzeDone);
    }
    std::vector<std::string> names = Names(level.jobs[0].found_files);
    // Job 1 appends its own pages' files as they come (the file list shows each once); what
    // the other jobs found is merged without duplicates, and nothing from an earlier run.
    const auto job1_pages = static_cast<long>(level.fetched_by[0].size() -
                                              level.fetched_by[0].count(8));  // 8: a frameset
    EXPECT_EQ(std::count(names.begin(), names.end(), "shared.jpg"), std::max(job1_pages, 1L));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"top.jpg", "shared.jpg", "own0.jpg", "own1.jpg", "own2.jpg",
                                     "own3.jpg", "own4.jpg", "own5.jpg", "own6.jpg", "own7.jpg"}));
}

}  // namespace

#pragma once
// The second link level of the extraction: up to four jobs share the pages to follow of the
// first job, each taking the next unfetched page when its fetch ends, and their files are
// merged into the first job's. UI thread; the fetches report by completion messages.
#include <array>

#include "extract/html_fetch.h"

namespace engine::inet {
class Session;
}

namespace extract {

class SecondLevelFetch {
public:
    static constexpr int kJobs = 4;

    // jobs[0] holds the first page's result; its pages to follow are this level's pages.
    // The jobs must outlive the object and stay idle until Start.
    explicit SecondLevelFetch(const std::array<CHtmlDownInfo*, kJobs>& jobs) : jobs_(jobs) {}

    int page_count() const { return jobs_[0]->pages_to_follow.GetSize(); }
    // Jobs 2-4 take the first job's settings, credentials and pages (their files emptied);
    // then as many jobs as there are pages (at most four) start on the next pages.
    void Start(HtmlFetchOwner* owner, engine::inet::Session* session);

    struct PageResult {
        int page_index = -1;
        FetchResult fetch_result = FetchResult::Ok;
        int analysis = 0;  // AnalyzeHtml's result; only when fetch_result is kOk
    };
    // On a job's completion message: analyses its page, then starts its next page if one is
    // left.
    PageResult OnFetchDone(CHtmlDownInfo* job, engine::Prompter& prompter);
    // Every page's completion message has been handled. (A job that has ended is not
    // enough: its message may still be on its way.)
    bool Finished() const;
    // Appends the files of jobs 2-4 to the first job's, each URL only once.
    void Merge();
    void StopAll();

private:
    void FetchNextPage(CHtmlDownInfo* job);

    std::array<CHtmlDownInfo*, kJobs> jobs_;
    HtmlFetchOwner* owner_ = nullptr;
    engine::inet::Session* session_ = nullptr;
    int next_page_ = 0;
    int pages_done_ = 0;
};

}  // namespace extract

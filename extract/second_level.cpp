/*
 * Spreads the first job's pages to follow over four jobs through one shared counter, next_page_,
 * while pages_done_ counts the completions. Start resets both and hands out the opening pages;
 * from then on each OnFetchDone call records one result and gives the same job its next page.
 * Merge belongs after Finished has turned true, when every page has been counted.
 */
#include "extract/second_level.h"

using engine::Prompter;

namespace extract {

void SecondLevelFetch::Start(HtmlFetchOwner* owner, engine::inet::Session* session) {
    owner_ = owner;
    session_ = session;
    next_page_ = 0;
    pages_done_ = 0;
    const CHtmlDownInfo& first = *jobs_[0];
    // All of jobs 2-4, also those without a page, so that no earlier result is merged.
    for (int i = 1; i < kJobs; ++i) {
        CHtmlDownInfo& job = *jobs_[i];
        job.type_flags = first.type_flags;
        job.type_extensions = first.type_extensions;
        job.other_flag = first.other_flag;
        job.other_extensions = first.other_extensions;
        job.retry_count = first.retry_count;
        job.img_option = first.img_option;
        job.analysis_level = first.analysis_level;
        job.user_name = first.user_name;
        job.password = first.password;
        // Only jobs 2-4 are emptied; the first job's files stay, as Merge adds to them.
        job.found_files.RemoveAll();
        job.pages_to_follow.CopyFrom(first.pages_to_follow);
    }
    for (int i = 0; i < kJobs && next_page_ < page_count(); ++i) FetchNextPage(jobs_[i]);
}

void SecondLevelFetch::FetchNextPage(CHtmlDownInfo* job) {
    job->page_index = next_page_++;
    job->page_url = jobs_[0]->pages_to_follow[job->page_index].url;
    job->mode = kModeSecondLevelPage;
    job->StartFetch(owner_, session_);
}

SecondLevelFetch::PageResult SecondLevelFetch::OnFetchDone(CHtmlDownInfo* job, Prompter& prompter) {
    // Copied before FetchNextPage overwrites page_index: with ten pages, the first job to end
    // takes index 4 next.
    PageResult page{job->page_index, job->result_code, 0};
    // Failed pages count too, or Finished could not turn true after one.
    ++pages_done_;
    if (page.fetch_result == FetchResult::Ok) page.analysis = job->AnalyzeHtml(prompter);
    if (next_page_ < page_count()) FetchNextPage(job);
    return page;
}

bool SecondLevelFetch::Finished() const {
    return pages_done_ == page_count();
}

void SecondLevelFetch::Merge() {
    for (int i = 1; i < kJobs; ++i) jobs_[0]->found_files.MergeFrom(jobs_[i]->found_files);
}

void SecondLevelFetch::StopAll() {
    for (CHtmlDownInfo* job : jobs_) job->StopFetch();
}

}  // namespace extract

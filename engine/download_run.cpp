/*
 * Hands a run's jobs to the worker threads, records their outcome and keeps jobs for different
 * URLs out of each other's files. ResetJobs and then AddJob fill the list before the workers
 * start; each worker takes indexes until it gets -1 and reports back by index. For its local file
 * a job goes through OpenForUrl, WroteTo and CloseForUrl, which share one table keyed by path.
 */
#include "engine/download_run.h"

#include "engine/download_info.h"

namespace engine {

// With three jobs the calls give 0, 1, 2 and then -1; next_job stays at 3 from there on, so it
// also serves as the count handed out.
int CDownloadRun::TakeNextJob(const CDownloadInfo& worker) {
    if (worker.abandoned()) return -1;
    std::lock_guard lock(job_lock_);
    if (next_job < JobCount()) return next_job++;
    return -1;
}

int CDownloadRun::JobsHandedOut() const {
    std::lock_guard lock(job_lock_);
    return next_job;
}

bool CDownloadRun::JobsExhausted() const {
    std::lock_guard lock(job_lock_);
    return next_job >= JobCount();
}

void CDownloadRun::MarkFetched(const CDownloadInfo& worker, int job_index) {
    if (worker.abandoned()) return;
    std::lock_guard lock(pending_lock_);
    if (job_index >= 0 && job_index < static_cast<int>(pending.size())) pending[job_index] = 0;
}

void CDownloadRun::SetError(const CDownloadInfo& worker) {
    if (worker.abandoned()) return;
    std::lock_guard lock(error_lock_);
    error_occurred = 1;
}

// Each block frees its lock before the next is taken, which keeps the rule that no two are held
// together.
void CDownloadRun::ResetJobs() {
    splits.Reset();
    {
        std::lock_guard lock(job_lock_);
        job_list.clear();
        next_job = 0;
    }
    {
        std::lock_guard lock(pending_lock_);
        pending.clear();
    }
    {
        std::lock_guard lock(names_lock_);
        written_.clear();
    }
    std::lock_guard lock(error_lock_);
    error_occurred = 0;
}

// Both lists grow by one entry per call, so a job's index fits either of them.
void CDownloadRun::AddJob(const std::string& url) {
    {
        std::lock_guard lock(job_lock_);
        job_list.push_back(url);
    }
    std::lock_guard lock(pending_lock_);
    pending.push_back(1);
}

// An index outside the list counts as not fetched.
uint16_t CDownloadRun::Pending(int job_index) const {
    std::lock_guard lock(pending_lock_);
    if (job_index < 0 || job_index >= static_cast<int>(pending.size())) return 1;
    return pending[job_index];
}

// Both strings change under one lock, so a reader cannot get the new user with the old password.
void CDownloadRun::SetCredentials(const std::string& user, const std::string& pass) {
    std::lock_guard lock(credentials_lock_);
    user_name_ = user;
    password_ = pass;
}

void CDownloadRun::GetCredentials(std::string* user, std::string* pass) const {
    std::lock_guard lock(credentials_lock_);
    *user = user_name_;
    *pass = password_;
}

// The lock must be held on entry and is held again on return, but is free during the wait. Look up
// entries of written_ only afterwards.
void CDownloadRun::WaitWhileOpening(std::unique_lock<std::mutex>& lock,
                                    const std::string& path) const {
    opened_.wait(lock, [&] { return !opening_.contains(path); });
}

// True means the name was available to this URL and `open` was called, not that `open` succeeded;
// the caller learns that from its own callback.
bool CDownloadRun::OpenForUrl(const std::string& path, const std::string& url,
                              const std::function<bool(bool* created)>& open) {
    std::unique_lock lock(names_lock_);
    WaitWhileOpening(lock, path);
    auto it = written_.find(path);
    if (it != written_.end() && it->second.url != url) return false;
    opening_.insert(path);
    lock.unlock();
    // Must be called with the lock held, and leaves it released. All waiters are woken because
    // they may be waiting for different names.
    const auto give_back = [&] {
        opening_.erase(path);
        lock.unlock();
        opened_.notify_all();
    };
    bool created = false, opened = false;
    // If an exception left the path in opening_, every later call for that name would wait
    // forever.
    try {
        opened = open(&created);
    } catch (...) {
        lock.lock();
        give_back();
        throw;
    }
    lock.lock();
    if (opened) {
        // Looked up afresh, since other threads may have changed the table while the lock was
        // free. An existing entry is kept: a second job for the same URL raises holders from 1 to
        // 2.
        NameUse& use = written_.try_emplace(path, NameUse{url}).first->second;
        ++use.holders;
        if (created) use.unwritten = true;
    }
    give_back();
    return true;
}

// Waits for a running open, as its outcome decides the answer.
bool CDownloadRun::WrittenForOtherUrl(const std::string& path, const std::string& url) const {
    std::unique_lock lock(names_lock_);
    WaitWhileOpening(lock, path);
    auto it = written_.find(path);
    return it != written_.end() && it->second.url != url;
}

void CDownloadRun::WroteTo(const std::string& path) {
    std::lock_guard lock(names_lock_);
    auto it = written_.find(path);
    if (it != written_.end()) it->second.unwritten = false;
}

void CDownloadRun::CloseForUrl(const CDownloadInfo& worker, const std::string& path,
                               const std::function<bool(bool unwritten)>& close) {
    // An abandoned worker's name may be the next run's by now: its job closes the file
    // without the table.
    if (worker.abandoned()) {
        close(false);
        return;
    }
    std::unique_lock lock(names_lock_);
    WaitWhileOpening(lock, path);
    auto it = written_.find(path);
    // The decrement is part of the test: with two holders the first call leaves 1 and returns, the
    // second reaches 0 and goes on. For a path not in the table `close` is not called.
    if (it == written_.end() || --it->second.holders > 0) return;
    // Holding the lock here keeps other jobs from opening the name between the file's removal and
    // the erase. `close` must not call back into the names functions, as the mutex is not
    // recursive. If the file stays, so does the entry, and other URLs are still refused.
    if (close(it->second.unwritten)) written_.erase(it);
}

}  // namespace engine

#pragma once
// The state of one download run: the job list handed out to the workers, the pending flags
// they clear, and the settings snapshot taken when the run starts.
//
// Ownership: one per program, made by the application object (by rakuda-cli's command) and
// passed down to its controller, which resets it at every Go. A worker that the stop
// procedure cut off shares it until a later Go has reaped that worker: its thread may still
// read it.
//
// Threads: the controller (UI thread) writes everything before the workers start; workers
// then read the snapshot without a lock. The fields the UI thread or any worker may change
// while the run goes on are atomics; five locks guard the rest (the next-job index, the
// error flag, the pending flags, the credentials and the names of the written files), and
// none is held while another is taken.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/packed_texts.h"
#include "engine/rate_limit.h"
#include "engine/split_file.h"

namespace engine {

namespace inet {
class CookieJar;
class NetrcFile;
}  // namespace inet

// Run results, OR-ed over the workers and the controller.
enum ResultCode : uint32_t {
    kResultOk = 0,
    kResultCancelled = 0x01,
    kResultNotFound = 0x02,
    kResultError = 0x10,
    kResultTimeLimit = 0x20,
    kResultSerious = 0x80,  // a worker could not be started
};

// Overwrite policies (the ForceOverWrite setting).
enum OverwritePolicy : int32_t {
    kPolicyAsk = 0,
    kPolicyOverwrite = 1,
    kPolicySkip = 2,
    kPolicyRename = 3,
};

class CDownloadInfo;

class CDownloadRun {
public:
    CDownloadRun() = default;
    CDownloadRun(const CDownloadRun&) = delete;
    CDownloadRun& operator=(const CDownloadRun&) = delete;

    // The calls of a worker name it: a worker that the stop procedure abandoned reaches
    // nothing of the run any more (the next run may have reset it).
    //
    // Any worker thread. The next job's index, -1 when the list is exhausted (and always
    // for an abandoned worker).
    int TakeNextJob(const CDownloadInfo& worker);
    // Any thread. True when every job has been handed out.
    bool JobsExhausted() const;
    // Any thread. How many jobs have been handed out so far.
    int JobsHandedOut() const;
    // Any worker thread. Records that the job was fetched.
    void MarkFetched(const CDownloadInfo& worker, int job_index);
    // Any worker thread. Records that a job failed.
    void SetError(const CDownloadInfo& worker);

    // UI thread, before the workers start: empties the job list and the pending flags and
    // resets the next-job index, the error flag, the written files and the split files.
    void ResetJobs();
    // UI thread, before the workers start.
    void AddJob(const std::string& url);

    int JobCount() const { return static_cast<int>(job_list.size()); }
    // Copy of a pending flag under the pending lock.
    uint16_t Pending(int job_index) const;

    // Any worker thread. The local files this run's jobs write, each with its job's URL:
    // a job for another URL that meets one takes a new name instead of resuming or
    // overwriting it. Answers false without calling `open` when `path` is another URL's;
    // else calls it while no other job may open, close or look up that name (jobs on other
    // names go on meanwhile), records the path for `url` and the job as one holding it when
    // it answers true, and answers true. `open` sets *created when it made the file.
    [[nodiscard]] bool OpenForUrl(const std::string& path, const std::string& url,
                                  const std::function<bool(bool* created)>& open);
    bool WrittenForOtherUrl(const std::string& path, const std::string& url) const;
    // Any worker thread holding the name: bytes went into its file.
    void WroteTo(const std::string& path);
    // Any worker thread holding the name: its job is done with it. For the last job that
    // held it, calls `close` under the names lock with whether a job of this run created
    // the file and none wrote to it; when `close` answers that it left no file under the
    // name, the name is free again for every URL. An abandoned worker's `close` gets false.
    void CloseForUrl(const CDownloadInfo& worker, const std::string& path,
                     const std::function<bool(bool unwritten)>& close);

    PackedTexts job_list;           // the URLs, in list order
    std::vector<uint16_t> pending;  // 1 not fetched yet, 0 fetched
    int32_t next_job = 0;
    std::atomic<int32_t> error_occurred{0};
    std::atomic<int32_t> overwrite_policy{kPolicyAsk};  // a worker may switch it to overwrite
    int32_t retry_count = 0;
    int32_t stop_on_error = 0;
    int32_t redirection_disabled = 0;
    std::atomic<int32_t> unattended{0};  // follows the hang-up box during the run
    int32_t automatic_mode = 0;
    std::atomic<int32_t> time_limit_on{0};  // follows the hang-up box during the run
    int64_t start_time = 0;                 // seconds since 1970
    int64_t deadline = 0;
    // Credentials of HTTP connections; a worker's password answer replaces them while
    // other workers may read them, hence the lock.
    void SetCredentials(const std::string& user, const std::string& pass);
    void GetCredentials(std::string* user, std::string* pass) const;
    std::string save_folder;  // always ends in "/"
    std::string log_comment;
    std::string log_header;
    std::string log_footer;
    RateLimit rate_limit;  // MaxSpeedKB: the total of every worker's transfers
    SplitBoard splits;     // large files that idle workers help to fetch
    // The run's cookies, shared by its HTTP connections: those of CookieFile and what the
    // servers set during the run.
    // Set by Go only, once abandoned workers have ended.
    std::shared_ptr<inet::CookieJar> cookies;
    // UseNetrc: the ~/.netrc that HTTP connections take logins from; set as cookies is.
    std::shared_ptr<const inet::NetrcFile> netrc;
    bool has_hires_clock = false;
    double microseconds_per_tick = 1.0;

private:
    mutable std::mutex job_lock_;
    mutable std::mutex error_lock_;
    mutable std::mutex pending_lock_;
    mutable std::mutex credentials_lock_;
    mutable std::mutex names_lock_;
    struct NameUse {
        std::string url;
        int holders = 0;         // jobs that have the file open
        bool unwritten = false;  // created by a job of this run, no bytes written since
    };
    std::unordered_map<std::string, NameUse> written_;  // local path -> its use
    // Names whose opening runs outside the names lock: a file system may take long to
    // create a file, and the other workers' names need not wait for it.
    std::unordered_set<std::string> opening_;
    mutable std::condition_variable opened_;  // a name left opening_
    void WaitWhileOpening(std::unique_lock<std::mutex>& lock, const std::string& path) const;
    std::string user_name_;
    std::string password_;
};

}  // namespace engine

#pragma once
// A download worker: one background thread of a run. It takes jobs from the run's job list,
// names the local file, applies the existing-file policy or the resume decision, fetches
// the file over HTTP, HTTPS or FTP in 2048-byte blocks, writes its own log section and
// reports to its owner only through the context's post/send (never a widget).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_info.h"
#include "engine/download_run.h"
#include "engine/local_file.h"
#include "engine/resume.h"
#include "engine/split_file.h"
#include "engine/text_format.h"
#include "platform/error.h"

namespace engine {

// The Referer a request carries (the RefererMode setting).
enum RefererMode : int32_t { kRefererNone = 0, kRefererFolder = 1, kRefererFixed = 2 };

// What a worker reads from the settings. The controller fills it when it starts the run.
struct WorkerSettings {
    bool html_log = false;                // CreateHtmlLog: the flavour of the log pieces
    bool decode_file_name = false;        // DecodeFileName
    int32_t referer_mode = kRefererNone;  // RefererMode
    std::string referer_url;              // RefererURL
    // UseContentDisposition: an HTTP answer's Content-Disposition names the file.
    bool use_content_disposition = false;
    // UseResume while the session speaks HTTP/1.1; asked when a job meets an existing file.
    std::function<bool()> resume_in_effect = [] { return false; };
    // The process-wide extra header line of every HTTP request ("User-Agent: ...\r\n").
    std::string extra_header;
    // Pause before the first job: worker number × 500 + 300 ms; none with StartDelay 0.
    std::chrono::milliseconds start_delay_base{300}, start_delay_step{500};
    // SplitSizeMB in bytes: a file of at least this size is fetched in ranges by the run's
    // idle workers too; 0 fetches every file on one connection.
    int64_t split_size = 0;
};

// Thread entry. Runs on the worker's own thread until the job list is exhausted, the
// worker is cancelled, the time limit passes or an error stops it; the context's owner
// gets WM_DL_THREADOK or WM_DL_THREADFAIL at the end. Answers 1 when the result is nonzero.
// The run is the context's (info->run).
int RunWorker(CDownloadInfo* info, const WorkerSettings& settings);

// Block size of a transfer: reads and writes.
inline constexpr size_t kBlockSize = 2048;

// The outcome of a worker, first match wins.
struct WorkerFlags {
    bool cancelled = false, not_found = false, local_error = false, time_limit_hit = false;
    bool other_worker_failed = false;
};
struct Outcome {
    const char* line;     // the summary's outcome line; nullptr: the worker's message
    const char* message;  // the worker's new message (a pattern of the worker number + 1);
                          // nullptr keeps the last error text
    uint32_t result;
};
Outcome OutcomeOf(const WorkerFlags& flags);

// The URL as logs and status lines show it: a password inside it becomes "***".
std::string UrlForLog(std::string_view url);

// The Referer of a request for `parts`: the URL's own folder, or the fixed URL without its
// user, password and fragment; "" for none, and for a fixed https URL on a plain http
// request or one that would break the header line.
std::string RefererFor(int32_t mode, std::string_view fixed, const inet::UrlParts& parts);

// The error of a body that ended after `done` of the `total` bytes it announced.
platform::Error CutShort(int64_t done, int64_t total);

// Percentage of `done` of `total` (total > 0), 0–100, without overflow for any sizes.
int32_t FilePercentage(int64_t done, int64_t total);

// The resource line of the password question: "realm (server)" when the challenge holds a
// double quote (the realm lies between the first and the last one), else the server.
std::string PasswordResourceLine(const std::string& server, const std::string& challenge);

// What a worker holds of the job it is on, set up anew for each job it takes. Worker thread
// only.
struct WorkerJob {
    int32_t index = 0;  // in the run's job list; -1 once the list is exhausted
    std::string url;
    std::string display_name;   // the local file name as messages show it
    std::string local_path;     // save folder + file name
    std::string link_name;      // what the log links; empty when the file lies elsewhere
    int64_t existing_size = 0;  // of the local file the job found
    int64_t total_size = -1;    // from the server; -1 when it gives none
    int32_t busy_retry_count = 0;
    // The file being read: the HTTP request or the FTP file.
    std::unique_ptr<inet::HttpRequest> http_request;
    std::unique_ptr<inet::Transfer> ftp_file;
    LocalFile local_file;  // empty when closed
};

// The state of one running worker, shared with the status and resume procedures. Lives on
// the worker thread's stack; the context and the run outlive it.
class Worker {
public:
    Worker(CDownloadInfo* info, CDownloadRun* run, const WorkerSettings& settings);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    int Run();

    CDownloadInfo& info() { return *info_; }
    CDownloadRun& run() { return *run_; }
    WorkerJob& job() { return job_; }
    // The job's URL for logs and status lines (password hidden, controls escaped).
    const std::string& shown_url() const { return shown_url_; }

    // The notification step: `fill` sets the fields of an update that goes into the
    // progress slot; the worker never waits for the display. false when it is cancelled.
    [[nodiscard]] bool Notify(uint16_t mask, const CDownloadInfo::Fill& fill);
    // Status text, mask 0x48 with the overall position of the job: an error of the job.
    [[nodiscard]] bool NotifyJobError(const std::string& status);

    // Opens a GET of the job's object like the first request of the job, with `extra`
    // header lines after the User-Agent line, and sends it. false with *error on failure.
    [[nodiscard]] bool SendRequest(const std::string& extra, platform::Error* error);
    void CloseRequest();
    // Opens the job's file on the FTP connection for reading from `offset`. false (with
    // *error, may be null) when it cannot be opened.
    [[nodiscard]] bool OpenFtpFile(int64_t offset, platform::Error* error);
    // Reads up to `size` bytes of the open request's body or FTP file, fewer only at its
    // end or when *failed (with *error) tells that the Internet layer failed after them.
    [[nodiscard]] size_t ReadBody(char* buffer, size_t size, bool* failed, platform::Error* error);

    void AppendMessageCell(const std::string& message);
    // A message that carries the cell prefix and suffix placeholders ("%sキャンセル%s").
    void AppendWrappedCell(const char* format);
    void AppendRetryRow();
    void AppendNoResumeCells();
    void SetError() { run_->SetError(*info_); }
    // Waits before a busy server is asked again, with the time in the status line; returns
    // early on a cancel.
    void WaitBeforeRetry(std::chrono::seconds wait);
    // Whether the cancel event is signalled (or a wait already reported cancel).
    bool Cancelled();

private:
    // Where a step goes on: the next step, the end of the job, the loop top, the request
    // again, a new connection (password given), the local file again (resume given up), or
    // the existing-file step again (the file appeared meanwhile).
    enum class Flow { Next, EndJob, LoopTop, Retry, Reconnect, Reopen, Existing };

    void Start();
    void ResetJob();
    Flow GuardedJob();
    Flow RunJob();
    Flow SetUpJob();
    void NameLocalFile();
    // The local file of the job under its final name: an exclusive create, and for a name
    // that is taken the existing-file step and the opening it decides.
    Flow PrepareLocalFile(bool check_existing);
    // With UseContentDisposition an HTTP job is named by its first answer, so the policy
    // and the resume decision wait for it.
    bool NamedByAnswer() const;
    Flow NameFromAnswer();
    Flow ExistingFile();
    Flow AskOverwrite();
    Flow ClaimUniqueName();
    Flow RenameTakenName();
    Flow OpenLocalFile();
    Flow OpenFailure(int error_number);
    Flow JobError(const std::string& message);
    Flow Connect();
    [[nodiscard]] bool ConnectOnce(platform::Error* error);
    void CloseConnections();
    Flow Request();
    Flow HttpRequest();
    Flow AfterNegotiation(Negotiation negotiation, const platform::Error& error);
    Flow FtpRequest();
    Flow Password();
    // `detail`: what failed, in the words of the layer that failed; may be empty.
    Flow RequestFailure(const platform::Error& error);
    // "HTTPエラー:..." of a failed request or read.
    std::string RequestErrorText(const platform::Error& error) const;
    Flow Transfer(bool resuming);
    Flow TransferBody(bool resuming);
    // The first bytes of a try, or the end of an empty body: only now the local file is
    // brought to the try's start position. Once per try (*writing).
    Flow StartWriting(bool resuming, int64_t start_offset, bool* writing);
    // Waits while the run is ahead of its speed limit.
    void KeepToRateLimit(size_t got);
    [[nodiscard]] bool NotifyTransferProgress(bool resuming, int64_t done);
    void FillTransferProgress(Progress* p, bool resuming, int64_t done) const;
    std::string TransferStatus(bool resuming) const;
    void CompleteJob(bool resuming, int64_t done, int64_t start_offset,
                     std::chrono::steady_clock::time_point started);
    // Its texts name no reason, so the failed write's Error is not asked for.
    Flow WriteError(bool resuming);
    // Ends the job's row; answers whether the worker goes on with the next job.
    bool EndJob();
    // The job is done with its local file; `leaving`: the worker leaves its loop after it.
    void CloseLocalFile(bool leaving);
    // The bytes of a failed try (resume off) or of a write error.
    void DeleteWrittenFile();
    void EndWorker();
    bool CancelledBy(const platform::Error& error);
    bool TimeLimitPassed() const;
    // The question step: sends and waits for the answer; nullopt when the worker is
    // cancelled.
    template <class Question>
    auto Ask(const Question& question) {
        auto answer = info_->AskOwner(question);
        if (!answer) flags_.cancelled = true;
        return answer;
    }
    // The job's log row: begun with its URL, ended by AppendRowEnd or AppendRetryRow, which
    // also report it as plain text (kMaskJobResult) whatever the log's format.
    void AppendRowStart();
    void BeginRowText();
    void AppendRowEnd();
    template <class Append>
    void AppendToRow(const Append& append);
    void ReportRow();
    void BufferLocalFile();

    // Files fetched in ranges (split_worker.cpp).
    enum class PartEnd { Done, Failed, Stopped, Cancelled };
    // The Range line of the job's first request: only for a file with a control file.
    std::string FirstRequestRange() const;
    // After the first answer (status below 300): Next when the file is not fetched in
    // ranges, else where the split job went on.
    Flow SplitAnswer(uint32_t status);
    Flow ResumedSplitAnswer();
    Flow SplitJob(SplitRecord record, bool stream_open);
    Flow OwnSplitFile(SplitFile& file, std::optional<SplitFile::Part> part, bool stream_open);
    Flow SplitStopped(SplitFile& file);
    Flow FinishSplitFile(SplitFile& file, std::chrono::steady_clock::time_point started);
    [[nodiscard]] bool SendRange(ByteRange range, bool open_end, platform::Error* error);
    PartEnd FetchPart(SplitFile& file, const SplitFile::Part& part, bool stream_open,
                      platform::Error* error);
    [[nodiscard]] bool NotifySplitProgress(const SplitFile& file);
    void DecideSplit();
    void HelpSplitFiles();
    // false when the worker helps no more.
    bool HelpWith(SplitFile& file);
    void SetTransfer(inet::Transfer* transfer) { info_->SetTransfer(transfer); }

    CDownloadInfo* info_;
    CDownloadRun* run_;
    WorkerSettings settings_;
    std::vector<char> write_buffer_;  // of the local file while it is open

    // For the worker's life: the open connection is kept from job to job while the server
    // stays the same.
    WorkerFlags flags_;
    std::unique_ptr<inet::HttpConnection> http_connection_;
    std::unique_ptr<inet::FtpConnection> ftp_connection_;
    inet::Service connected_service_ = inet::Service::Other;
    std::string connected_server_;  // empty when no connection is open
    uint16_t connected_port_ = 0;

    // Per job.
    WorkerJob job_;
    std::string shown_url_;
    std::string row_text_;  // the log row so far, as plain text
    inet::UrlParts parts_;
    // What the job did to its local file: an existing one is replaced only once the body's
    // first bytes arrive, so a job that ends before them leaves the save folder as it
    // found it.
    enum class FileState { None, Opened, Written, Removed };
    FileState file_state_ = FileState::None;
    bool job_complete_ = false;
    bool create_exclusive_ = false;  // the local path did not exist: create it exclusively
    ResumeState resume_;
    int32_t request_failures_ = 0;
    std::chrono::steady_clock::time_point last_progress_{};
    std::optional<SplitRecord> split_record_;  // the control file the job found
    bool split_refused_ = false;               // the server gives no ranges: one connection
    bool split_undecided_ = false;             // counted on the board as a possible split
    int32_t split_restarts_ = 0;
    int64_t helped_bytes_ = 0;  // of the file this worker helps with
};

}  // namespace engine

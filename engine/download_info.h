#pragma once
// The context of one worker thread, reused for every job the worker takes, and the small
// interface through which a worker reaches its owner window.
//
// Threads: the worker writes its fields; the owner reads the question fields only while the
// worker waits for its answer, the progress slot under its lock, and the rest only after
// the worker has ended.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_run.h"
#include "engine/internet.h"
#include "platform/sync.h"

namespace engine {

// Messages from a worker to its owner window; the parameter is always the worker's context.
enum WorkerMessage : unsigned {
    WM_DL_PROGRESS = 0x401,      // posted: show what waits in the progress slot
    WM_DL_ASKPASSWORD = 0x402,   // sent: answers 1 OK, 2 cancel
    WM_DL_ASKOVERWRITE = 0x403,  // sent: answers 6 overwrite, 0 chooser cancelled,
                                 //       100 overwrite all, 2 skip
    WM_DL_THREADOK = 0x404,      // posted: the worker ended with result 0
    WM_DL_THREADFAIL = 0x405,    // posted: the worker ended with a nonzero result
};

// Answers of the questions.
inline constexpr int kAnswerPasswordOk = 1, kAnswerPasswordCancel = 2;
inline constexpr int kAnswerOverwrite = 6, kAnswerChooserCancelled = 0, kAnswerOverwriteAll = 100,
                     kAnswerSkip = 2;

// Which progress fields a WM_DL_PROGRESS carries.
enum UpdateMask : uint16_t {
    kMaskTitle = 0x01,
    kMaskListEntry = 0x02,  // list URL and list check
    kMaskCount = 0x04,
    kMaskOverallPosition = 0x08,
    kMaskByteCount = 0x10,
    kMaskFilePercentage = 0x20,
    kMaskStatus = 0x40,
    kMaskJobResult = 0x80,  // a row of the job's log, as plain text
};
// Every field of the display: a job's start sets them all.
inline constexpr uint16_t kMaskDisplay = 0x7F;
// Updates the display must see each of, in order: never merged into.
inline constexpr uint16_t kMaskKeptInOrder = kMaskListEntry | kMaskJobResult;

// One display update: the fields named by its mask, by value.
struct Progress {
    uint16_t mask = 0;
    std::string title_text;
    std::string list_url;
    int32_t list_check = 0;
    std::string count_text;
    int32_t overall_position = 0;
    std::string byte_count_text;
    int32_t file_percentage = 0;
    std::string status_text;
    std::string job_result;

    // Takes the fields that `later` names: the display would overwrite them anyway.
    void Merge(Progress&& later);
};

class CDownloadInfo;

// The owner window of a worker as the worker sees it. Post queues the message and returns;
// Send blocks until the UI thread has handled it and answers its result. Both are called
// on the worker thread.
class DownloadOwner {
public:
    virtual ~DownloadOwner() = default;
    virtual void Post(unsigned message, CDownloadInfo* info) = 0;
    // A Post the owner may take at its next look rather than at once (progress wakes).
    virtual void PostQuietly(unsigned message, CDownloadInfo* info) { Post(message, info); }
    virtual int Send(unsigned message, CDownloadInfo* info) = 0;
};

// Status of an existing local file (times in seconds since 1970).
struct FileStatus {
    int64_t creation_time = 0;
    int64_t modification_time = 0;
    int64_t access_time = 0;
    int64_t size = 0;
    uint8_t attribute = 0;
    std::string full_name;
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using LocalFile = std::unique_ptr<std::FILE, FileCloser>;

class CDownloadInfo {
public:
    explicit CDownloadInfo(int worker_number = 0);
    // Stops a running worker first: cancel, abort the transfer, wait for the thread.
    ~CDownloadInfo();
    CDownloadInfo(const CDownloadInfo&) = delete;
    CDownloadInfo& operator=(const CDownloadInfo&) = delete;

    // Worker thread: puts the update into the progress slot and goes on; the owner gets one
    // WM_DL_PROGRESS when the slot goes from empty to filled. A list-entry update (a job's
    // start and end, with the sizes it carries) and a job result are never overwritten; any other
    // update is latest-wins, merged into the last one waiting unless that one is kept in order.
    // Answers false (nothing stored) when the cancel event is set or the worker abandoned.
    using Fill = std::function<void(Progress&)>;
    [[nodiscard]] bool Report(uint16_t mask, const Fill& fill);
    // Worker thread, at its very end: Report whether or not the worker is cancelled.
    void ReportUncancelled(uint16_t mask, const Fill& fill);
    // Worker thread: the question step; `fill` sets the question fields, then the message is
    // sent. Answers -1 when the cancel event is set or the worker was abandoned; then nothing
    // was sent.
    int AskOwner(unsigned message_id, const std::function<void(CDownloadInfo&)>& fill = nullptr);
    // Worker thread, its last act: posts the end message unless the worker was abandoned
    // (checked under the owner lock, so Abandon never races with it).
    void PostEnd(unsigned message_id);
    // UI thread: takes the updates waiting in the slot, oldest first.
    std::vector<Progress> TakeProgress();

    // Worker thread: the transfer that AbortTransfer may abort. Set it to nullptr before
    // the object it points to is destroyed.
    void SetTransfer(inet::Transfer* transfer);
    // Any thread: abandons the current transfer, if any.
    void AbortTransfer();

    // The worker thread sets itself as current so that the run and the owner can refuse a
    // worker that the stop procedure abandoned.
    static void SetCurrentWorker(CDownloadInfo* info);
    static bool CurrentWorkerAbandoned();
    bool abandoned() const { return abandoned_.load(); }
    // UI thread, stop procedure: from now on this worker reaches neither run nor owner.
    void Abandon();

    DownloadOwner* owner = nullptr;
    int32_t worker_number = 0;
    int32_t job_index = 0;    // -1 when the job list is exhausted
    int64_t total_size = -1;  // -1 when the server gives none
    uint32_t result = kResultOk;
    std::string log_section;
    std::string message;
    std::thread thread;  // not joinable when the worker is not running
    platform::Event cancel_event{platform::Event::Reset::Manual, false};

    // Overwrite question: the answer may change ask_path and returns file name and folder.
    std::string ask_url, ask_path, ask_file_name, ask_folder;
    // Password question: challenge is the server's WWW-Authenticate header.
    std::string pw_server, pw_challenge, pw_user, pw_password;

    inet::Session* session = nullptr;
    CDownloadRun* run = nullptr;  // the run whose jobs the worker takes; set with the owner
    std::unique_ptr<inet::HttpConnection> http_connection;
    std::unique_ptr<inet::FtpConnection> ftp_connection;
    std::unique_ptr<inet::HttpRequest> http_request;
    std::unique_ptr<inet::Transfer> ftp_file;
    LocalFile local_file;

    std::string url;
    std::string server;
    std::string connected_server;  // empty when no connection is open
    std::string object;            // path with query
    std::string display_name;
    std::string scratch;
    std::string local_path;  // save folder + file name
    std::string link_name;   // empty when the file lies outside the save folder
    FileStatus existing_status;
    uint16_t port = 0;
    int32_t busy_retry_count = 0;

private:
    void Store(uint16_t mask, const Fill& fill);

    std::atomic<bool> abandoned_{false};
    std::mutex owner_lock_;
    std::mutex transfer_lock_;
    // The progress slot: written by the worker, taken by the UI thread.
    std::mutex progress_lock_;
    std::vector<Progress> progress_;
    inet::Transfer* transfer_ = nullptr;
};

}  // namespace engine

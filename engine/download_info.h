#pragma once
// The context of one worker thread, reused for every job the worker takes, and the small
// interface through which a worker reaches its owner window.
//
// Threads: the worker writes its fields; the owner reads the progress and question fields
// only while the worker waits (the UI token, see Post/Send), and the rest only after the
// worker has ended.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/download_run.h"
#include "engine/internet.h"
#include "platform/sync.h"

namespace engine {

// Messages from a worker to its owner window; the parameter is always the worker's context.
enum WorkerMessage : unsigned {
    WM_DL_PROGRESS = 0x401,      // posted: show the fields named by the update mask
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
};

class CDownloadInfo;

// The owner window of a worker as the worker sees it. Post queues the message and returns;
// Send blocks until the UI thread has handled it and answers its result. Both are called
// on the worker thread.
class DownloadOwner {
public:
    virtual ~DownloadOwner() = default;
    virtual void Post(unsigned message, CDownloadInfo* info) = 0;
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

    // The process-wide auto-reset event that lets one worker at a time hand its fields to
    // the window. Exists while any CDownloadInfo lives.
    static platform::Event& UiToken();

    // Worker thread: the notification and question steps. Wait for the cancel event or the
    // UI token (cancel first); on the token `fill` sets the fields the window will read,
    // then the message is posted or sent. Answers false (post) or -1 (send) when the cancel
    // event won or the worker was abandoned; then nothing was posted or sent.
    using Fill = std::function<void(CDownloadInfo&)>;
    [[nodiscard]] bool NotifyOwner(unsigned message_id, const Fill& fill = nullptr);
    int AskOwner(unsigned message_id, const Fill& fill = nullptr);
    // Worker thread: NotifyOwner for a notification that may be dropped: when the window
    // has not handled the previous message yet, nothing is filled or posted.
    enum class Notified { Posted, TokenTaken, Cancelled };
    Notified NotifyOwnerIfFree(unsigned message_id, const Fill& fill);
    // Worker thread, at its very end: waits for the UI token alone, fills and posts.
    void PostToOwnerUncancelled(unsigned message_id, const Fill& fill = nullptr);
    // Worker thread, its last act: posts the end message unless the worker was abandoned
    // (checked under the owner lock, so Abandon never races with it).
    void PostEnd(unsigned message_id);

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

    // Progress fields, carried by WM_DL_PROGRESS as the update mask says.
    uint16_t update_mask = 0;
    std::string title_text;
    std::string list_url;
    int32_t list_check = 0;
    std::string count_text;
    int32_t overall_position = 0;
    std::string byte_count_text;
    int32_t file_percentage = 0;
    std::string status_text;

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
    // Posts that pass the abandoned check happen before Abandon returns.
    [[nodiscard]] bool PostIfOwned(unsigned message_id);

    std::atomic<bool> abandoned_{false};
    std::mutex owner_lock_;
    std::mutex transfer_lock_;
    inet::Transfer* transfer_ = nullptr;
};

}  // namespace engine

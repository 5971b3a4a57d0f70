#pragma once
// The context of one worker thread: what crosses between the worker and its owner window
// (the progress slot, the messages and questions to the owner, the cancel event, the
// abandonment by the stop procedure, the worker's result and log), and the small interface
// through which a worker reaches its owner. What a worker keeps of its jobs and
// connections is its own (Worker).
//
// Threads: the controller (UI thread) sets owner, session and run before the thread starts.
// The worker writes result, log section and message, which the UI thread reads only after
// the worker has ended; the progress slot is shared under its lock; a question goes to the
// owner by value and its answer comes back by value.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/download_run.h"
#include "engine/internet.h"
#include "engine/log_section.h"
#include "engine/prompter.h"
#include "platform/sync.h"

namespace engine {

// Messages a worker posts to its owner window; the parameter is always the worker's context.
// Its two questions (the password and the overwrite question) are sent as values: Question.
enum WorkerMessage : unsigned {
    WM_DL_PROGRESS = 0x401,    // show what waits in the progress slot
    WM_DL_THREADOK = 0x404,    // the worker ended with result 0
    WM_DL_THREADFAIL = 0x405,  // the worker ended with a nonzero result
};

// The answer to an overwrite question.
struct OverwriteAnswer {
    // kOverwriteYes (also after another path was chosen), kOverwriteChooserCancelled,
    // kOverwriteAll or kOverwriteSkip (the answer of nobody there).
    int choice = kOverwriteSkip;
    std::string path;       // where the file goes: the asked path or the one chosen instead
    std::string folder;     // of path, with its "/"
    std::string file_name;  // of path
};
// The answer `choice` with the path the file goes to.
OverwriteAnswer OverwriteAnswerFor(int choice, const std::string& path);

// The answer to a password question.
struct PasswordAnswer {
    // msgbox::kIdOk with user and password, or kIdCancel (the answer of nobody there).
    int choice = msgbox::kIdCancel;
    std::string user;
    std::string password;  // never logged or shown
};

// What a worker asks its owner while it waits, and the answer of the same kind.
using Question = std::variant<OverwriteQuestion, PasswordQuestion>;
using Answer = std::variant<OverwriteAnswer, PasswordAnswer>;
// The answer when nobody is there to ask, and while the worker is being stopped: skip the
// file, cancel the password.
Answer Unanswered(const Question& question);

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
// Send blocks until the UI thread has answered the question, with an answer of the
// question's kind. Both are called on the worker thread.
class DownloadOwner {
public:
    virtual ~DownloadOwner() = default;
    virtual void Post(unsigned message, CDownloadInfo* info) = 0;
    // A Post the owner may take at its next look rather than at once (progress wakes).
    virtual void PostQuietly(unsigned message, CDownloadInfo* info) { Post(message, info); }
    virtual Answer Send(CDownloadInfo* info, Question question) = 0;
};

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
    // Worker thread: the question step; sends the question and waits for the answer. Answers
    // nullopt when the cancel event is set or the worker was abandoned; then nothing was sent.
    std::optional<OverwriteAnswer> AskOwner(const OverwriteQuestion& question);
    std::optional<PasswordAnswer> AskOwner(const PasswordQuestion& question);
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

    // Any thread. Once the stop procedure has abandoned a worker, neither its run nor its
    // owner hears from it again.
    bool abandoned() const { return abandoned_.load(); }
    // UI thread, stop procedure: from now on this worker reaches neither run nor owner.
    void Abandon();

    DownloadOwner* owner = nullptr;
    int32_t worker_number = 0;
    uint32_t result = kResultOk;
    LogSection log_section;  // in a private file as it grows
    std::string message;
    std::thread thread;  // not joinable when the worker is not running
    platform::Event cancel_event{platform::Event::Reset::Manual, false};
    inet::Session* session = nullptr;  // where the worker opens its connections
    CDownloadRun* run = nullptr;       // the run whose jobs the worker takes

private:
    void Store(uint16_t mask, const Fill& fill);
    template <class Reply>
    std::optional<Reply> Ask(Question question);

    std::atomic<bool> abandoned_{false};
    std::mutex owner_lock_;
    std::mutex transfer_lock_;
    // The progress slot: written by the worker, taken by the UI thread.
    std::mutex progress_lock_;
    std::vector<Progress> progress_;
    inet::Transfer* transfer_ = nullptr;
};

}  // namespace engine

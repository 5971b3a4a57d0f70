#pragma once
// The run logic behind "実行(&G)" and "中断(&B)": checks and prepares a run, starts the
// workers, shows their progress, answers their questions, stops them, and ends the run
// (ticks written back, result, sound, announcement, log, the next reserve set).
//
// Threads: everything here runs on the UI thread; workers reach it only through the
// OwnerChannel, whose messages the UI thread hands to HandleMessage and HandleQuestion.
//
// Ownership: the channel and the run are the program's (the application object, rakuda-cli's
// command), passed down to the controller. A worker that the stop procedure cut off shares
// them until a later Go has reaped it, as its thread may still read the run and send to
// the channel.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_info.h"
#include "engine/download_run.h"
#include "engine/download_view.h"
#include "engine/first_index.h"
#include "engine/message_queue.h"
#include "engine/prompter.h"
#include "settings/run_state.h"
#include "settings/settings.h"

namespace engine {

inline constexpr const char* kApplicationName = "Rakuda";
inline constexpr int kMaxWorkers = 3;
// The log's line after an automatic hang-up that failed.
inline constexpr char kHangUpFailed[] = "ダイアル接続の切断に失敗しました";

// Runs the worker of one context on its thread.
using WorkerEntry = std::function<void(CDownloadInfo*)>;
// The download worker with what it reads of the settings; resume only when the session
// speaks HTTP/1.1.
WorkerEntry WorkerEntryFor(const settings::AppSettings& settings, bool resume_capable);

class DownloadController {
public:
    DownloadController(DownloadView& view, Prompter& prompter, RunSteps& steps,
                       settings::AppRunState& app, std::shared_ptr<OwnerChannel> channel,
                       WorkerEntry entry, std::shared_ptr<CDownloadRun> run);
    // Stops a running run's workers.
    ~DownloadController();
    DownloadController(const DownloadController&) = delete;
    DownloadController& operator=(const DownloadController&) = delete;

    // The settings snapshot of the coming runs (only the run's keys are read).
    void SetSettings(const settings::AppSettings& settings) { settings_ = settings; }
    void SetSession(inet::Session* session) { session_ = session; }
    inet::Session* session() const { return session_; }
    // Where the cookies of the coming runs are saved when they end; "" keeps them in memory.
    void SetCookieJarPath(std::string path) { cookie_jar_path_ = std::move(path); }
    // Where the coming run shows itself: the small progress dialog takes the view for the
    // length of its run and gives it back before the run ends.
    void SetView(DownloadView& view) { view_ = &view; }
    // With a deferred end (`ready` set), a run whose workers have all ended calls `ready`
    // and waits for FinishRun: the small progress dialog closes and the frame comes back
    // first, so that the result and its announcement show on the main window. Null ends
    // the coming runs at once again.
    void SetEndDeferred(std::function<void()> ready) { end_ready_ = std::move(ready); }
    bool EndPending() const { return end_pending_; }
    void FinishRun();

    void Go();
    void Stop();
    // The hang-up box changed; takes effect in a running run.
    void HangUpBoxChanged(bool checked);
    // A message a worker posted.
    void HandleMessage(unsigned message, CDownloadInfo* info);
    // A worker's question, answered by the prompter.
    Answer HandleQuestion(CDownloadInfo* info, const Question& question);
    // The handler to give to the channel.
    MessageHandler Handler();

    int worker_count() const { return worker_count_; }
    CDownloadInfo& worker(int number) { return *workers_[number]; }
    bool AnyWorkerRunning() const;
    bool completed() const { return completed_; }
    // Of the last completion.
    uint32_t last_result() const { return last_result_; }
    const std::string& last_result_text() const { return last_result_text_; }
    const std::string& last_log_path() const { return last_log_path_; }

    // The workers the stop procedure had to abandon and whose threads have not ended yet.
    static int AbandonedStillRunning();

private:
    // Shared between the controller and a worker's thread wrapper.
    struct ThreadStart;

    void ReapAbandoned();
    void PrepareWorker(int number);
    void BuildJobList();
    bool FolderExists(const std::string& folder) const;
    // With `told_unattended` the message also goes to the prompter in automatic mode. The
    // failure's `reason` follows the message in brackets where no dialog shows it: in the
    // log and in what the prompter is only told.
    void GoFailure(const std::string& message, unsigned icon, bool told_unattended = false,
                   const std::string& reason = "");
    // Gives the run its cookies, those of CookieFile when set; false after a Go failure when
    // the file cannot be used.
    [[nodiscard]] bool OpenRunCookies();
    // Opens ~/.netrc into the run when UseNetrc is on; false after a Go failure when the
    // file cannot be used. No file at all is no failure, as for curl -n.
    [[nodiscard]] bool OpenRunNetrc();
    // false, after telling why, when the jar cannot be saved.
    [[nodiscard]] bool SaveRunCookies();
    [[nodiscard]] bool MainViewRun(int checked_count);
    [[nodiscard]] bool StartWorker(int number, const std::shared_ptr<ThreadStart>& start);
    void StopWorkers(int count);
    // Joins the worker, or cuts it off once `limit` has passed.
    void WaitForWorker(int number, std::chrono::steady_clock::time_point limit);
    void Abandon(int number);
    // Runs EndRun unless a worker still runs, the run has ended, or its end is deferred.
    void Completion(uint32_t result);
    void EndRun(uint32_t result);
    void TickJobItems();
    void ShowLastJob();
    // The rest of EndRun once the ticks are stored into the run's reserve set.
    void EndAfterWriteBack(const std::string& set, uint32_t result, bool changed, int identifier);
    std::string ResultText(uint32_t result) const;
    void Announce(const std::string& text, uint32_t result, bool* deleted, int* identifier);
    void HangUpAfterRun();
    void SaveLog();
    void ResetDisplay();
    // Applies, oldest first, what waits in the worker's progress slot.
    void ShowProgress(CDownloadInfo* info);
    void ShowUpdate(int worker, const Progress& update);
    PasswordAnswer Ask(PasswordQuestion question);
    OverwriteAnswer Ask(OverwriteQuestion question);
    void WorkerEnded(CDownloadInfo* info, uint32_t result);
    bool IsRunWorker(const CDownloadInfo* info) const;
    int FindItem(std::string_view url);
    void IndexItems();
    int JobItem(int job);
    std::vector<const CDownloadInfo*> RunWorkers() const;
    std::string FrameTitle(const std::string& text) const;

    DownloadView* view_;
    Prompter& prompter_;
    RunSteps& steps_;
    settings::AppRunState& app_;
    std::shared_ptr<OwnerChannel> channel_;
    WorkerEntry entry_;
    std::shared_ptr<CDownloadRun> run_;
    settings::AppSettings settings_;
    inet::Session* session_ = nullptr;
    std::string cookie_jar_path_;

    std::array<std::unique_ptr<CDownloadInfo>, kMaxWorkers> workers_;
    std::array<std::shared_ptr<ThreadStart>, kMaxWorkers> starts_;
    std::vector<int> job_items_;  // the list entry of each job
    // The first list entry of each URL, as the list stood when last indexed.
    FirstIndex first_items_;
    int worker_count_ = 1;
    bool completed_ = true;  // no run to complete before the first Go
    std::function<void()> end_ready_;
    bool end_pending_ = false;
    uint32_t pending_result_ = 0;  // the result the deferred end was reached with
    // The window's field values taken by Go and Stop.
    std::string folder_, comment_;
    bool hang_up_ = false, stop_on_error_ = false;

    uint32_t last_result_ = 0;
    std::string last_result_text_;
    std::string last_log_path_;
};

}  // namespace engine

#include "engine/download_controller.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/cookie_file.h"
#include "engine/download_log.h"
#include "engine/local_file.h"
#include "engine/session.h"
#include "engine/worker.h"
#include "platform/xdg.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using settings::AppRunState;
using settings::AppSettings;

namespace engine {

namespace {

// One limit for a whole stop, shared by the workers. Waiting is cut into slices of kServeSlice
// because questions have to be answered in between.
constexpr auto kStopLimit = std::chrono::milliseconds(1000);
constexpr auto kServeSlice = std::chrono::milliseconds(10);

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// stat follows symbolic links, so a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One folder, or one that is there already; false with errno.
bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    const int failure = errno;
    if (failure == EEXIST && IsDirectory(path)) return true;
    errno = failure;
    return false;
}

// Creates the folder and every missing parent; false with *error (kSystem, errno). The root
// cannot be created.
bool CreateFolder(std::string path, platform::Error* error) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path == "/") return FailSystem(error, ENOENT);
    if (MakeFolder(path)) return true;
    if (errno != ENOENT) return FailSystem(error, errno);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return FailSystem(error, ENOENT);
    if (!CreateFolder(path.substr(0, slash + 1), error)) return false;
    return MakeFolder(path) || FailSystem(error, errno);
}

// A log line with the detail that explains it in brackets; the detail may hold outside
// text (a dial-up entry's name).
std::string WithReason(const std::string& line, const std::string& reason, bool html) {
    if (reason.empty()) return line;
    const std::string shown = ShownComment(reason);
    return line + " (" + (html ? dllog::HtmlEscape(shown) : shown) + ")";
}

// A worker blocked on a question ends only once the question is answered.
void AnswerQuestionsWhileStopping(OwnerChannel& channel) {
    channel.ServeSent(
        [](CDownloadInfo*, const Question& question) { return Unanswered(question); });
}

}  // namespace

WorkerEntry WorkerEntryFor(const AppSettings& settings, bool resume_capable) {
    engine::WorkerSettings worker;
    worker.html_log = settings.CreateHtmlLog != 0;
    worker.decode_file_name = settings.DecodeFileName != 0;
    worker.use_content_disposition = settings.UseContentDisposition != 0;
    if (settings.StartDelay == 0) worker.start_delay_base = worker.start_delay_step = {};
    worker.referer_mode = settings.RefererMode;
    worker.referer_url = settings.RefererURL;
    const bool resume = settings.UseResume != 0 && resume_capable;
    worker.resume_in_effect = [resume] { return resume; };
    worker.extra_header = inet::ExtraHeaderLine();
    worker.split_size = int64_t{std::max(settings.SplitSizeMB, 0)} << 20;
    return [worker](CDownloadInfo* info) { engine::RunWorker(info, worker); };
}

// Shared by the controller and one thread, each holding a shared_ptr, so the events outlive
// whichever side lets go first. Both events are manual-reset: once set, ended stays set for every
// later Wait or IsSet.
struct DownloadController::ThreadStart {
    platform::Event resume{platform::Event::Reset::Manual, false};
    std::atomic<bool> cancelled{false};  // set before resume: the entry is never run
    platform::Event ended{platform::Event::Reset::Manual, false};
};

namespace {

// Contexts of workers that did not end within the stop limit. Their threads may still run,
// so they are kept (and the UI never touches them) until the threads have ended, with the
// run their thread may still read and the channel where their messages may still wait.
struct Abandoned {
    std::unique_ptr<CDownloadInfo> info;
    std::shared_ptr<void> start;
    platform::Event* ended = nullptr;
    std::shared_ptr<OwnerChannel> channel;
    std::shared_ptr<CDownloadRun> run;
};
std::mutex abandoned_lock;
// Never destroyed: a thread still running at exit must not find its context freed (or be
// joined forever); the process ends it.
std::vector<Abandoned>& abandoned = *new std::vector<Abandoned>;

}  // namespace

DownloadController::DownloadController(DownloadView& view, Prompter& prompter, RunSteps& steps,
                                       AppRunState& app, std::shared_ptr<OwnerChannel> channel,
                                       WorkerEntry entry, std::shared_ptr<CDownloadRun> run)
    : view_(&view),
      prompter_(prompter),
      steps_(steps),
      app_(app),
      channel_(std::move(channel)),
      entry_(std::move(entry)),
      run_(std::move(run)) {
    for (int i = 0; i < kMaxWorkers; ++i) workers_[i] = std::make_unique<CDownloadInfo>(i);
}

DownloadController::~DownloadController() {
    // All slots are stopped, not just those of the last run. A thread that misses the limit moves
    // to the abandoned list, since destroying a std::thread that is still joinable would terminate
    // the program.
    StopWorkers(kMaxWorkers);
}

int DownloadController::AbandonedStillRunning() {
    std::lock_guard lock(abandoned_lock);
    return static_cast<int>(std::count_if(abandoned.begin(), abandoned.end(),
                                          [](const Abandoned& a) { return !a.ended->IsSet(); }));
}

// A thread stays joinable until it is joined, so a worker that has finished but whose end message
// is not yet handled still counts as running.
bool DownloadController::AnyWorkerRunning() const {
    return std::any_of(workers_.begin(), workers_.end(),
                       [](const auto& w) { return w->thread.joinable(); });
}

std::string DownloadController::FrameTitle(const std::string& text) const {
    return text + " - " + kApplicationName;
}

// ---------------------------------------------------------------------------------------
// Go

void DownloadController::ReapAbandoned() {
    for (;;) {
        Abandoned a;
        {
            // The lock covers only the removal from the list. The wait below can be long and is
            // made without it.
            std::lock_guard lock(abandoned_lock);
            if (abandoned.empty()) return;
            a = std::move(abandoned.back());
            abandoned.pop_back();
        }
        // This wait has no limit, because the run state may not be reset under a live thread.
        // Questions are answered between slices, as the thread could not end while blocked on one.
        while (!a.ended->Wait(kServeSlice)) {
            AnswerQuestionsWhileStopping(*a.channel);
        }
        a.info->thread.join();
        // The channel must drop messages that name this context before it is freed at the end of
        // the loop pass.
        a.channel->Forget(a.info.get());
    }
}

void DownloadController::Go() {
    if (AnyWorkerRunning()) return;
    // The new run resets the run state, which an abandoned thread might still read.
    ReapAbandoned();
    run_->cookies.reset();  // a run that fails before it has its own saves no earlier jar
    // What the previous run's workers posted after its end must not reach this run.
    for (const auto& w : workers_) {
        channel_->Forget(w.get());
        (void)w->TakeProgress();
    }

    completed_ = false;
    end_pending_ = false;
    folder_ = view_->SaveFolder();
    comment_ = view_->Comment();
    hang_up_ = view_->HangUpChecked();
    stop_on_error_ = view_->StopOnErrorChecked();
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
    view_->SetSaveFolder(folder_);

    int checked = 0;
    for (int i = 0; i < view_->ItemCount(); ++i) checked += view_->ItemChecked(i) ? 1 : 0;
    // A run that splits large files keeps its workers even for fewer files: they help.
    const int jobs = settings_.SplitSizeMB > 0 ? kMaxWorkers : checked;
    worker_count_ = std::max(1, std::min({jobs, kMaxWorkers, settings_.DLThreadNum}));
    for (int i = 0; i < worker_count_; ++i) PrepareWorker(i);

    if (checked == 0) {
        GoFailure("ファイルが指定されていません", msgbox::kOk);
        return;
    }
    if (!FolderExists(folder_)) {
        if (!hang_up_ && !app_.AutoRunMode &&
            prompter_.MessageBox("保存フォルダが存在しません\n作成しますか",
                                 msgbox::kYesNo | msgbox::kIconInformation) != msgbox::kIdYes) {
            return;
        }
        platform::Error error;
        if (!CreateFolder(folder_, &error)) {
            // Also told when nobody watches: the log would go into that very folder.
            GoFailure("フォルダが作成できませんでした", msgbox::kIconError, true, error.detail);
            return;
        }
    }
    if (!OpenRunCookies() || !OpenRunNetrc()) return;
    view_->SetSingleSelection(true);
    platform::Error dial_failure;
    if (settings_.RasAutoDial == 1 && app_.RasAvailable && !steps_.IsConnected() &&
        !steps_.DialConnection(&dial_failure)) {
        const bool html = settings_.CreateHtmlLog != 0;
        dllog::AppendHeading(
            &run_->log_header, html,
            WithReason("ﾀﾞｲｱﾙｱｯﾌﾟ接続が正常に終了しませんでした", dial_failure.detail, html));
        Completion(kResultError);
        return;
    }
    app_.Downloading = true;
    (void)MainViewRun(checked);  // a failure completes the run itself
}

// Even without a file the run keeps what servers set, from one request to the next.
bool DownloadController::OpenRunCookies() {
    std::string text;
    platform::Error error;
    if ((settings_.CookieFile.empty() || ReadCookieFile(settings_.CookieFile, &text, &error)) &&
        (run_->cookies = inet::OpenCookieJar(text, &error))) {
        return true;
    }
    // Also told when nobody watches: the log that holds the reason may be switched off.
    GoFailure(error.detail, msgbox::kIconError, true);
    return false;
}

bool DownloadController::OpenRunNetrc() {
    run_->netrc.reset();
    if (settings_.UseNetrc == 0) return true;
    static const PrivateFileTexts kNetrcTexts{9540, 9541, 9542, 9543};
    platform::Error error;
    const int fd = OpenPrivateFile(platform::HomeDir() + "/.netrc", kNetrcTexts, &error);
    if (fd >= 0) run_->netrc = std::make_shared<inet::NetrcFile>(fd);
    const bool missing = error.code == platform::ErrorCode::System && error.system == ENOENT;
    if (fd >= 0 || missing) return true;  // no file at all: no logins from it, as for curl -n
    GoFailure(error.detail, msgbox::kIconError, true);  // told as a refused cookie file is
    return false;
}

// The jar stays with the run until the next Go: a worker abandoned by Stop may still read
// it (the jar itself is safe to share). A jar that cannot be saved keeps its old contents
// and fails the run.
bool DownloadController::SaveRunCookies() {
    if (!run_->cookies || cookie_jar_path_.empty()) return true;
    platform::Error error;
    if (run_->cookies->Save(cookie_jar_path_, &error)) return true;
    const std::string message =
        Printf(strings::Load(9505).c_str(), ShownText(cookie_jar_path_).c_str()) + ": " +
        error.detail;
    dllog::AppendHeading(&run_->log_footer, settings_.CreateHtmlLog != 0, message);
    prompter_.MessageBox(message, msgbox::kIconError);
    return false;
}

bool DownloadController::FolderExists(const std::string& folder) const {
    return IsDirectory(folder);
}

void DownloadController::GoFailure(const std::string& message, unsigned icon, bool told_unattended,
                                   const std::string& reason) {
    if (!hang_up_ && !app_.AutoRunMode) {
        prompter_.MessageBox(message, icon);
        return;
    }
    if (hang_up_) {
        prompter_.Countdown(message, kCountdownOk, 5);
    } else if (told_unattended) {
        // Nobody answers: the prompter only tells it.
        prompter_.MessageBox(WithReason(message, reason, false), icon);
    }
    const bool html = settings_.CreateHtmlLog != 0;
    dllog::AppendHeading(&run_->log_header, html, WithReason(message, reason, html));
    Completion(kResultError);
}

void DownloadController::PrepareWorker(int number) {
    CDownloadInfo& w = *workers_[number];
    const bool html = settings_.CreateHtmlLog != 0;
    w.result = kResultOk;
    w.message.clear();
    run_->log_comment = settings_.CommentInLog ? comment_ : std::string();
    run_->save_folder = folder_;
    if (number == 0) dllog::BuildHeader(run_.get(), html);
    dllog::StartSection(&w, html, run_->save_folder);
    if (number != 0) return;
    BuildJobList();
    run_->redirection_disabled = settings_.DisableRedirection;
    run_->overwrite_policy = settings_.ForceOverWrite;
    run_->retry_count = settings_.RetryCount;
    run_->rate_limit.Reset(int64_t{settings_.MaxSpeedKB} * 1024);
    run_->stop_on_error = stop_on_error_ ? 1 : 0;
    run_->automatic_mode = app_.AutoRunMode ? 1 : 0;
    using Clock = std::chrono::steady_clock;
    run_->has_hires_clock = true;
    run_->microseconds_per_tick = 1e6 * Clock::period::num / Clock::period::den;
    run_->start_time = Now();
    run_->deadline = run_->start_time + int64_t{settings_.TimeoutHangupTime} * 60;
    HangUpBoxChanged(hang_up_);
}

void DownloadController::BuildJobList() {
    run_->ResetJobs();
    job_items_.clear();
    for (int i = 0; i < view_->ItemCount(); ++i) {
        if (!view_->ItemChecked(i)) continue;
        run_->AddJob(view_->ItemUrl(i));
        job_items_.push_back(i);
    }
    IndexItems();
}

// The entry a job was made from; the first entry with its URL when the list has changed.
// With duplicate URLs the first entry alone would get every job's tick.
int DownloadController::JobItem(int job) {
    const std::string_view url = run_->job_list[job];
    if (job < static_cast<int>(job_items_.size())) {
        int item = job_items_[job];
        if (item < view_->ItemCount() && view_->ItemUrl(item) == url) return item;
    }
    return FindItem(url);
}

void DownloadController::HangUpBoxChanged(bool checked) {
    hang_up_ = checked;
    run_->unattended = checked ? 1 : 0;
    run_->time_limit_on = checked ? settings_.TimeoutHangup : 0;
}

bool DownloadController::MainViewRun(int checked_count) {
    view_->EnableControls(false);
    view_->SetOverallRange(checked_count);
    view_->SetOverallPosition(0);
    for (int i = 0; i < worker_count_; ++i) {
        auto start = std::make_shared<ThreadStart>();
        if (StartWorker(i, start)) {
            starts_[i] = start;
            continue;
        }
        for (int j = i - 1; j >= 0; --j) {
            starts_[j]->cancelled = true;
            starts_[j]->resume.Set();
            workers_[j]->thread.join();
        }
        Completion(kResultSerious);
        return false;
    }
    for (int i = 0; i < worker_count_; ++i) starts_[i]->resume.Set();
    return true;
}

bool DownloadController::StartWorker(int number, const std::shared_ptr<ThreadStart>& start) {
    CDownloadInfo* w = workers_[number].get();
    w->owner = channel_.get();
    w->cancel_event.Reset();
    dllog::AppendStartLine(&w->log_section, settings_.CreateHtmlLog != 0, Now());
    w->session = session_;
    w->run = run_.get();
    try {
        // Created waiting: the workers run only once all of them exist.
        w->thread = std::thread([w, start, entry = entry_] {
            start->resume.Wait();
            if (!start->cancelled) entry(w);
            start->ended.Set();
        });
    } catch (const std::system_error& e) {
        w->result = kResultSerious;
        w->message = strings::SystemErrorText(e.code().value());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Stop

void DownloadController::Stop() {
    hang_up_ = view_->HangUpChecked();
    folder_ = view_->SaveFolder();
    comment_ = view_->Comment();
    StopWorkers(worker_count_);
    Completion(kResultCancelled);
}

// All are told first and then waited for against one limit: workers stuck in a time-out
// hold the stop up for the limit once, not once each.
void DownloadController::StopWorkers(int count) {
    for (int i = 0; i < count; ++i) {
        CDownloadInfo& w = *workers_[i];
        if (!w.thread.joinable()) continue;
        // The event is set before the transfer is aborted, so a worker thrown out of its transfer
        // finds the cancel already there.
        w.cancel_event.Set();
        w.AbortTransfer();
    }
    const auto limit = std::chrono::steady_clock::now() + kStopLimit;
    for (int i = 0; i < count; ++i) WaitForWorker(i, limit);
}

void DownloadController::WaitForWorker(int number, std::chrono::steady_clock::time_point limit) {
    CDownloadInfo& w = *workers_[number];
    if (!w.thread.joinable()) return;
    ThreadStart& start = *starts_[number];
    while (!start.ended.Wait(kServeSlice)) {
        AnswerQuestionsWhileStopping(*channel_);
        if (std::chrono::steady_clock::now() >= limit) {
            Abandon(number);
            return;
        }
    }
    w.thread.join();
}

// A thread cannot be killed safely: the worker is cut off instead (cancel set, transfer
// aborted, run and owner refuse it) and left to end on its own with its old context, while
// a fresh context takes its place and carries the forced-stop lines.
void DownloadController::Abandon(int number) {
    std::unique_ptr<CDownloadInfo> old = std::move(workers_[number]);
    old->Abandon();
    auto fresh = std::make_unique<CDownloadInfo>(number);
    const bool html = settings_.CreateHtmlLog != 0;
    dllog::StartSection(fresh.get(), html, run_->save_folder);
    dllog::AppendForcedStop(fresh.get(), html, Now());
    fresh->result = kResultCancelled;
    fresh->owner = channel_.get();
    workers_[number] = std::move(fresh);
    std::lock_guard lock(abandoned_lock);
    abandoned.push_back({std::move(old), starts_[number], &starts_[number]->ended, channel_, run_});
}

// ---------------------------------------------------------------------------------------
// Worker messages

bool DownloadController::IsRunWorker(const CDownloadInfo* info) const {
    for (int i = 0; i < kMaxWorkers; ++i) {
        // Addresses are compared before anything is read through info, so a message that names a
        // context no longer in a slot does not touch that context.
        if (workers_[i].get() == info) return !info->abandoned();
    }
    return false;
}

// An abandoned worker's messages change nothing; its slot dies with its context.
void DownloadController::HandleMessage(unsigned message, CDownloadInfo* info) {
    if (!IsRunWorker(info)) return;
    switch (message) {
        case WM_DL_PROGRESS:
            ShowProgress(info);
            break;
        case WM_DL_THREADOK:
            WorkerEnded(info, kResultOk);
            break;
        case WM_DL_THREADFAIL:
            WorkerEnded(info, info->result);
            break;
        default:
            break;
    }
}

Answer DownloadController::HandleQuestion(CDownloadInfo* info, const Question& question) {
    if (!IsRunWorker(info)) return Unanswered(question);
    // A question overtakes the posted wake: what the worker reported before it asked is
    // shown first.
    ShowProgress(info);
    return std::visit([this](const auto& asked) -> Answer { return Ask(asked); }, question);
}

MessageHandler DownloadController::Handler() {
    return {[this](unsigned m, CDownloadInfo* i) { HandleMessage(m, i); },
            [this](CDownloadInfo* i, const Question& q) { return HandleQuestion(i, q); }};
}

void DownloadController::IndexItems() {
    first_items_.Build(static_cast<size_t>(view_->ItemCount()),
                       [this](size_t item) { return view_->ItemUrl(static_cast<int>(item)); });
}

// Every job shows its entry twice: a scan of the list each time would make a run quadratic
// in its length. The index is made again when no entry it names holds the URL now.
int DownloadController::FindItem(std::string_view url) {
    auto holds = [&](size_t item) {
        return item < static_cast<size_t>(view_->ItemCount()) &&
               view_->ItemUrl(static_cast<int>(item)) == url;
    };
    int found = first_items_.Find(url, holds);
    if (found < 0) {
        IndexItems();
        found = first_items_.Find(url, holds);
    }
    return found;
}

void DownloadController::ShowProgress(CDownloadInfo* w) {
    // One wake may stand for several updates: all that have gathered are taken and shown in order,
    // and a later wake may then find none.
    for (const Progress& p : w->TakeProgress()) ShowUpdate(w->worker_number, p);
}

void DownloadController::ShowUpdate(int worker, const Progress& p) {
    const uint16_t mask = p.mask;
    if (mask & kMaskTitle) view_->SetFrameTitle(FrameTitle(p.title_text));
    if (mask & kMaskListEntry) {
        if (p.list_check != 0) view_->SetWorkerFile(worker, p.list_url);
        int item = FindItem(p.list_url);
        if (item >= 0) {
            view_->SetItemChecked(item, p.list_check != 0);
            view_->SelectOnlyItem(item);
        }
    }
    if (mask & kMaskCount) view_->SetCountText(p.count_text);
    if (mask & kMaskOverallPosition) view_->SetOverallPosition(p.overall_position);
    if (mask & kMaskByteCount) view_->SetWorkerBytes(worker, p.byte_count_text);
    if (mask & kMaskFilePercentage) view_->SetWorkerPercent(worker, p.file_percentage);
    if (mask & kMaskStatus) view_->SetStatusText(p.status_text);
    if (mask & kMaskJobResult) view_->ShowJobResult(worker, p.job_result);
}

PasswordAnswer DownloadController::Ask(PasswordQuestion question) {
    if (prompter_.AskPassword(question) != msgbox::kIdOk) return PasswordAnswer{};  // cancel
    return {msgbox::kIdOk, std::move(question.user), std::move(question.password)};
}

// The dialog may change the path ("いいえ(&N)" and another file).
OverwriteAnswer DownloadController::Ask(OverwriteQuestion question) {
    const int choice = prompter_.AskOverwrite(question);
    return OverwriteAnswerFor(choice, question.path);
}

void DownloadController::WorkerEnded(CDownloadInfo* w, uint32_t result) {
    // The join is what takes this worker out of AnyWorkerRunning. While others still run, the
    // Completion below returns without effect; the last worker's call gets through.
    if (w->thread.joinable()) w->thread.join();  // its last act was this message
    if (!completed_) Completion(result);
}

// ---------------------------------------------------------------------------------------
// Completion

std::vector<const CDownloadInfo*> DownloadController::RunWorkers() const {
    std::vector<const CDownloadInfo*> out;
    // Limited to the slots of this run, so results left in higher slots by an earlier, wider run
    // are not counted. A slot refilled by Abandon is included.
    for (int i = 0; i < worker_count_; ++i) out.push_back(workers_[i].get());
    return out;
}

std::string DownloadController::ResultText(uint32_t r) const {
    // Several bits can be set at once, and the first match wins: a run that was cancelled and also
    // had errors is reported as cancelled.
    if (r & kResultSerious) return "深刻なエラーが起きました";
    if (r & kResultCancelled) return "キャンセルされました";
    if (r & (kResultError | kResultNotFound)) return "エラーが起きました";
    if (r & kResultTimeLimit) return "制限時間切れにより中断しました";
    return "すべて正常終了";
}

void DownloadController::Completion(uint32_t r) {
    if (AnyWorkerRunning() || completed_ || end_pending_) return;
    if (end_ready_) {
        end_pending_ = true;
        pending_result_ = r;
        end_ready_();
        return;
    }
    EndRun(r);
}

void DownloadController::FinishRun() {
    if (!end_pending_) return;
    end_pending_ = false;
    EndRun(pending_result_);
}

void DownloadController::EndRun(uint32_t r) {
    completed_ = true;
    view_->SetSingleSelection(false);
    TickJobItems();
    ShowLastJob();
    for (const CDownloadInfo* w : RunWorkers()) r |= w->result;
    if (!SaveRunCookies()) r |= kResultError;
    std::string text = ResultText(r);
    last_result_ = r;
    last_result_text_ = text;
    view_->SetFrameTitle(FrameTitle(text));
    view_->SetStatusText(text);
    if (r & kResultSerious) {
        for (const CDownloadInfo* w : RunWorkers()) {
            if (w->result == kResultSerious) {
                text += "\r\n" + w->message;
                break;
            }
        }
    }
    if (settings_.UseBeep) steps_.PlaySound(r != 0, settings_.BeepMode == 1);
    if (settings_.Notify) steps_.NotifyRunEnd(text, r != 0);

    const std::string set = app_.CurrentReserveSet;
    bool changed = false, deleted = false;
    int identifier = 0;
    if (!hang_up_ && !app_.AutoRunMode && !view_->IsMinimised()) {
        Announce(text, r, &deleted, &identifier);
        changed = deleted;
    }
    if (set.empty() || deleted) {
        EndAfterWriteBack(set, r, changed, identifier);
        return;
    }
    steps_.WriteBackCheckMarksThen(set, [this, set, r, changed, identifier](int id) {
        const bool stored = id != 255 && id != -1;
        EndAfterWriteBack(set, r, changed || stored, stored ? id : identifier);
    });
}

void DownloadController::EndAfterWriteBack(const std::string& set, uint32_t r, bool changed,
                                           int identifier) {
    auto& queue = app_.PendingReserveSets;
    if (!set.empty()) {
        if (r & (kResultCancelled | kResultTimeLimit)) {
            queue.clear();
        } else if (auto it = std::find(queue.begin(), queue.end(), set); it != queue.end()) {
            queue.erase(it);
        }
    }
    ResetDisplay();
    if (!set.empty() && !queue.empty()) {
        if (settings_.AutoLogSave) SaveLog();
        steps_.LoadReserveSetIntoView(queue.front(), true);
    } else {
        if (app_.AutoRunMode ? settings_.RasAutoHangUp != 0 : hang_up_) HangUpAfterRun();
        view_->EnableControls(true);
        app_.Downloading = false;
        if (app_.AutoRunMode) steps_.RequestClose();
        if (settings_.AutoLogSave) SaveLog();
    }
    if (app_.ReserveDialogOpen) steps_.NotifyReserveDialog(changed, changed ? identifier : 0);
}

// Every job's entry gets its pending flag as its tick, in one change. The list of ticks is
// gone before the write-back, which loads the whole set beside the run.
void DownloadController::TickJobItems() {
    std::vector<std::pair<int, bool>> ticks;
    ticks.reserve(static_cast<size_t>(run_->JobCount()));
    for (int j = 0; j < run_->JobCount(); ++j) {
        int item = JobItem(j);
        if (item >= 0) ticks.emplace_back(item, run_->Pending(j) != 0);
    }
    view_->SetItemsChecked(ticks);
}

// The workers' last messages come in any order, so the count shown could be an earlier
// job's: the run ends with the count of the jobs handed out.
void DownloadController::ShowLastJob() {
    const int taken = run_->JobsHandedOut();
    if (taken > 0) {
        view_->SetCountText(Printf("%d/%d", taken, run_->JobCount()));
        view_->SetOverallPosition(taken);
    }
    view_->ShowRunEnd();
}

void DownloadController::Announce(const std::string& text, uint32_t r, bool* deleted,
                                  int* identifier) {
    const std::string& set = app_.CurrentReserveSet;
    // The current set is still in the queue at this point, so more than one entry means that
    // another set is waiting.
    const bool queued = app_.PendingReserveSets.size() > 1;
    if (r == 0 && !set.empty()) {
        // With 2 the set is deleted without a question and with 1 the user is asked; other values
        // keep it. While sets are waiting the question is a countdown, so an absent user does not
        // hold up the queue.
        bool remove = settings_.CompleteReserveAction == 2;
        if (settings_.CompleteReserveAction == 1) {
            const std::string question =
                "正常終了した予約ｾｯﾄ[" + set + "]を予約ﾘｽﾄから削除しますか";
            int answer = queued ? prompter_.Countdown(question, kCountdownYesNoCancel, 10)
                                : prompter_.MessageBox(question, msgbox::kYesNo);
            remove = answer == msgbox::kIdYes;
        }
        if (remove) {
            // A negative identifier means the set was not deleted. deleted then stays false, and
            // EndRun writes the check marks back as usual.
            int id = steps_.DeleteReserveSet(set);
            if (id >= 0) {
                *deleted = true;
                *identifier = id;
            }
        }
        // A reserve set that ended well is not announced by its result text; the question about
        // deleting it, if there is one, is all the user sees.
        return;
    }
    if (!set.empty() && queued) {
        prompter_.Countdown(text, kCountdownOk, 5);
    } else {
        prompter_.MessageBox(text, msgbox::kIconInformation);
    }
}

void DownloadController::HangUpAfterRun() {
    if (!app_.RasAvailable) return;
    const bool html = settings_.CreateHtmlLog != 0;
    platform::Error failure;
    std::string line = steps_.HangUpConnections(&failure)
                           ? "ダイアル接続を正常切断しました"
                           : WithReason(kHangUpFailed, failure.detail, html);
    dllog::AppendHeading(&run_->log_footer, html,
                         line + dllog::FormatLocalTime("(%Y/%m/%d %H:%M:%S)", Now()));
}

void DownloadController::ResetDisplay() {
    view_->SetFrameTitle(FrameTitle(view_->DocumentTitle()));
    view_->SetCountText("");
    view_->SetOverallPosition(0);
    for (int i = 0; i < kMaxWorkers; ++i) {
        view_->SetWorkerBytes(i, "");
        view_->SetWorkerPercent(i, 0);
    }
}

void DownloadController::SaveLog() {
    const bool html = settings_.CreateHtmlLog != 0;
    last_log_path_.clear();
    platform::Error error;
    if (!dllog::WriteWholeLog(*run_, RunWorkers(), html, &last_log_path_, &error)) {
        last_log_path_.clear();
        prompter_.MessageBox(error.detail, msgbox::kIconInformation);
    }
}

}  // namespace engine

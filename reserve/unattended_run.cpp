#include "reserve/unattended_run.h"

#include <chrono>

#include "engine/download_controller.h"
#include "engine/message_queue.h"
#include "engine/session.h"
#include "engine/worker.h"
#include "platform/registry.h"
#include "reserve/reserve_steps.h"

namespace {

// How often the loop looks at the cancel flag while no worker message arrives.
constexpr auto kCancelPoll = std::chrono::milliseconds(100);

RunSettings RunSettingsOf(const AppSettings& s) {
    RunSettings r;
    r.DLThreadNum = s.DLThreadNum;
    r.CommentInLog = s.CommentInLog;
    r.DisableRedirection = s.DisableRedirection;
    r.ForceOverWrite = s.ForceOverWrite;
    r.RetryCount = s.RetryCount;
    r.TimeoutHangup = s.TimeoutHangup;
    r.TimeoutHangupTime = s.TimeoutHangupTime;
    r.CreateHtmlLog = s.CreateHtmlLog;
    r.AutoLogSave = s.AutoLogSave;
    r.UseBeep = s.UseBeep;
    r.BeepMode = s.BeepMode;
    r.RasAutoDial = s.RasAutoDial;
    r.RasAutoHangUp = s.RasAutoHangUp;
    r.CompleteReserveAction = s.CompleteReserveAction;
    return r;
}

// The main view without widgets: the list, the fields and the status line.
class HeadlessView : public DownloadView, public ReserveSetView {
public:
    HeadlessView(bool hang_up, const std::function<void(const std::string&)>& on_status)
        : hang_up_(hang_up), on_status_(on_status) {}

    int ItemCount() const override { return items_.GetSize(); }
    std::string ItemUrl(int index) const override { return items_[index].url; }
    bool ItemChecked(int index) const override { return items_[index].check != 0; }
    void SetItemChecked(int index, bool checked) override { items_[index].check = checked; }
    void SelectOnlyItem(int) override {}
    void SetSingleSelection(bool) override {}
    std::string SaveFolder() const override { return folder_; }
    void SetSaveFolder(const std::string& folder) override { folder_ = folder; }
    std::string Comment() const override { return comment_; }
    bool HangUpChecked() const override { return hang_up_; }
    bool StopOnErrorChecked() const override { return false; }
    void SetFrameTitle(const std::string&) override {}
    std::string DocumentTitle() const override { return "無題"; }
    void SetCountText(const std::string&) override {}
    void SetOverallRange(int) override {}
    void SetOverallPosition(int) override {}
    void SetWorkerBytes(int, const std::string&) override {}
    void SetWorkerPercent(int, int) override {}
    void SetStatusText(const std::string& text) override {
        if (on_status_ && !text.empty()) on_status_(text);
    }
    void EnableControls(bool) override {}
    bool IsMinimised() const override { return false; }

    void ReplaceItems(const CUrlInfoArray& entries) override { items_.CopyFrom(entries); }
    void SetComment(const std::string& comment) override { comment_ = comment; }
    void SetGroupCaption(const std::string&) override {}
    void PostGo() override { go_posted = true; }

    bool go_posted = false;

private:
    CUrlInfoArray items_;
    std::string folder_, comment_;
    bool hang_up_;
    const std::function<void(const std::string&)>& on_status_;
};

}  // namespace

struct UnattendedRun::Impl : public RunSteps {
    Impl(platform::Registry& store, AppSettings& settings, AppRunState& app, inet::Session& session,
         bool resume_capable, Prompter& prompter,
         const std::function<void(const std::string&)>& on_status)
        : app(app),
          view(settings.RasAutoHangUp != 0, on_status),
          reserve(store, settings.ReserveFile, prompter, view, view, app, CDownloadRun::Instance(),
                  nullptr),
          controller(view, prompter, *this, app, channel,
                     [this](CDownloadInfo* info) { engine::RunWorker(info, worker); }) {
        controller.SetSettings(RunSettingsOf(settings));
        controller.SetSession(&session);
        worker.html_log = settings.CreateHtmlLog != 0;
        const bool resume = settings.UseResume != 0 && resume_capable;
        worker.resume_in_effect = [resume] { return resume; };
        worker.extra_header = inet::ExtraHeaderLine();
    }

    void PlaySound(bool, bool) override {}
    bool IsConnected() override { return true; }
    bool DialConnection() override { return false; }
    bool HangUpConnections() override { return false; }
    int DeleteReserveSet(const std::string& name) override {
        return reserve.DeleteReserveSet(name);
    }
    int WriteBackCheckMarks(const std::string& name) override {
        outcomes.push_back({name, true, controller.last_result(), controller.last_result_text()});
        return reserve.WriteBackCheckMarks(name);
    }
    void LoadReserveSetIntoView(const std::string&, bool) override {
        std::vector<std::string> missing;
        const bool started = reserve.StartNextQueuedSet(&missing);
        for (const std::string& name : missing) AddMissing(name);
        if (!started) EndSequence();
    }
    void NotifyReserveDialog(bool changed, int identifier) override {
        reserve.NotifyReserveDialog(changed, identifier);
    }
    void RequestClose() override { closing = true; }

    void AddMissing(const std::string& name) {
        outcomes.push_back({name, false, 0, "予約セット[" + name + "]が見つかりません"});
    }
    void EndSequence() {
        view.EnableControls(true);
        app.Downloading = false;
        closing = true;
    }

    AppRunState& app;
    HeadlessView view;
    ReserveSteps reserve;
    MessageQueue channel;
    engine::WorkerSettings worker;
    DownloadController controller;
    std::vector<SetOutcome> outcomes;
    bool closing = false;
};

UnattendedRun::UnattendedRun(platform::Registry& store, AppSettings& settings, AppRunState& app,
                             inet::Session& session, bool resume_capable, Prompter& prompter)
    : impl_(std::make_unique<Impl>(store, settings, app, session, resume_capable, prompter,
                                   on_status)) {}

UnattendedRun::~UnattendedRun() = default;

std::vector<SetOutcome> UnattendedRun::Run(const std::atomic<bool>& cancel) {
    Impl& run = *impl_;
    auto& queue = run.app.PendingReserveSets;
    if (queue.empty()) return {};
    if (!run.reserve.LoadReserveSetIntoView(queue.front(), true)) {
        run.AddMissing(queue.front());
        return run.outcomes;
    }
    const MessageHandler handler = run.controller.Handler();
    bool stopped = false;
    // Outside automatic mode nothing closes: the sequence is over when no set is running
    // and none was started.
    while (!run.closing && (run.view.go_posted || run.app.Downloading)) {
        if (cancel && !stopped) {
            stopped = true;
            if (run.controller.AnyWorkerRunning()) {
                run.controller.Stop();
                continue;
            }
            queue.clear();
            run.EndSequence();
            break;
        }
        if (run.view.go_posted) {
            run.view.go_posted = false;
            run.controller.Go();
            continue;
        }
        run.channel.DispatchOne(handler, kCancelPoll);
    }
    return run.outcomes;
}

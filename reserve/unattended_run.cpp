/*
 * Runs the queued reserve sets one after another without a window, pumping worker messages on the
 * calling thread until the sequence ends. The controller drives each download and calls back into
 * Impl for the steps between sets, which Impl passes to the reserve steps or the dialer.
 * HeadlessView takes the place of the main window, and its go_posted counter is how a start
 * request reaches the loop. An outcome is recorded for each set written back and each name not
 * found, and Run returns the list.
 */
#include "reserve/unattended_run.h"

#include <chrono>
#include <memory>

#include "dialup/dial_up.h"
#include "engine/download_controller.h"
#include "engine/message_queue.h"
#include "engine/session.h"
#include "engine/worker.h"
#include "platform/registry.h"
#include "reserve/headless_view.h"
#include "reserve/reserve_steps.h"

using engine::CDownloadRun;
using engine::DownloadController;
using engine::MessageHandler;
using engine::MessageQueue;
using engine::Prompter;
using engine::RunSteps;
using engine::WorkerEntryFor;
using settings::AppRunState;
using settings::AppSettings;

namespace reserve {

namespace {

// How often the loop looks at the cancel flag while no worker message arrives.
constexpr auto kCancelPoll = std::chrono::milliseconds(100);

}  // namespace

struct UnattendedRun::Impl : public RunSteps {
    Impl(platform::Registry& store, AppSettings& settings, AppRunState& run_state,
         engine::inet::Session& session, bool resume_capable, Prompter& prompter,
         dialup::CDialUp* dial)
        : app(run_state),
          dial_up(dial),
          view(settings.RasAutoHangUp != 0),
          reserve(store, settings.ReserveFile, prompter, view, view, app, *run, nullptr),
          controller(view, prompter, *this, app, channel, WorkerEntryFor(settings, resume_capable),
                     run) {
        // Settings and session go in here, before Run can call Go().
        controller.SetSettings(settings);
        controller.SetSession(&session);
    }

    void PlaySound(bool, bool) override {}
    // Without a dialer the line counts as connected, while dialing and hanging up report false and
    // leave *failure untouched.
    bool IsConnected() override { return !dial_up || dial_up->IsConnected() == 1; }
    bool DialConnection(platform::Error* failure) override {
        if (!dial_up) return false;
        const bool connected = dial_up->DialConnection("", true) == 1;
        // The failure is kept as well as returned, because the set's outcome is built later, in
        // WriteBackCheckMarks.
        dial_failure = *failure = dial_up->failure();
        return connected;
    }
    bool HangUpConnections(platform::Error* failure) override {
        if (!dial_up) return false;
        const bool hung_up = dial_up->HangUpConnections(true) == 1;
        hang_up_failure = *failure = dial_up->failure();
        return hung_up;
    }
    int DeleteReserveSet(const std::string& name) override {
        return reserve.DeleteReserveSet(name);
    }
    int WriteBackCheckMarks(const std::string& name) override {
        // The controller's last result is read here, before the next set starts.
        outcomes.push_back({name, true, controller.last_result(), controller.last_result_text(),
                            std::move(dial_failure)});
        // A moved-from value is unspecified, so it is reset; otherwise the next set's outcome
        // could carry this set's dial error.
        dial_failure = {};
        return reserve.WriteBackCheckMarks(name);
    }
    // Both arguments are ignored: the queue decides what runs next. With names A and B reported
    // missing and C started, A and B each get an outcome and the loop goes on; if nothing started,
    // the sequence ends.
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
        outcomes.push_back({name, false, 0, ReserveNotFoundText(name), {}});
    }
    void EndSequence() {
        view.EnableControls(true);
        app.Downloading = false;
        closing = true;
    }

    // Stopped between two sets: the line the first one used still goes down, as the end of
    // the run would take it down (the hang-up box stands for RasAutoHangUp here).
    void HangUpAfterStop() {
        platform::Error failure;
        // The local failure can be dropped, since HangUpConnections also stores it in
        // hang_up_failure.
        if (view.HangUpChecked() && app.RasAvailable) (void)HangUpConnections(&failure);
    }

    AppRunState& app;
    dialup::CDialUp* dial_up;
    HeadlessView view;
    // The sequence's run and its workers' channel.
    std::shared_ptr<CDownloadRun> run = std::make_shared<CDownloadRun>();
    std::shared_ptr<MessageQueue> channel = std::make_shared<MessageQueue>();
    // Members are built in declaration order, so this must stay below app, view and run, which its
    // constructor receives.
    ReserveSteps reserve;
    // Declared after all it is built from, so it is also destroyed before them.
    DownloadController controller;
    std::vector<SetOutcome> outcomes;
    platform::Error dial_failure;  // of the running set, until its outcome takes it
    platform::Error hang_up_failure;
    bool closing = false;
};

UnattendedRun::UnattendedRun(platform::Registry& store, AppSettings& settings, AppRunState& app,
                             engine::inet::Session& session, bool resume_capable,
                             Prompter& prompter, dialup::CDialUp* dial_up)
    : impl_(std::make_unique<Impl>(store, settings, app, session, resume_capable, prompter,
                                   dial_up)) {}

UnattendedRun::~UnattendedRun() = default;

const platform::Error& UnattendedRun::hang_up_failure() const {
    return impl_->hang_up_failure;
}

void UnattendedRun::SetStatusHandler(std::function<void(const std::string&)> handler) {
    impl_->view.on_status = std::move(handler);
}

// One object serves one sequence, as neither closing nor outcomes is reset here.
std::vector<SetOutcome> UnattendedRun::Run(const std::atomic<bool>& cancel) {
    Impl& run = *impl_;
    auto& queue = run.app.PendingReserveSets;
    if (queue.empty()) return {};
    // Goes to reserve directly, because Impl's own override would ignore the name and take the
    // next queued set.
    if (!run.reserve.LoadReserveSetIntoView(queue.front(), true)) {
        run.AddMissing(queue.front());
        return run.outcomes;
    }
    const MessageHandler handler = run.controller.Handler();
    bool stopped = false;
    engine::PollingScope polling(*run.channel);
    // Outside automatic mode nothing closes: the sequence is over when no set is running
    // and none was started.
    while (!run.closing && (run.view.go_posted > 0 || run.app.Downloading)) {
        // The stopped flag lets a cancel act only once. With a worker running, Stop() is called
        // and the loop keeps dispatching, so the workers' last messages still reach the
        // controller. With none running, no message may come to end the loop, so the queue is
        // emptied and the sequence closed here.
        if (cancel && !stopped) {
            stopped = true;
            if (run.controller.AnyWorkerRunning()) {
                run.controller.Stop();
                continue;
            }
            queue.clear();
            run.HangUpAfterStop();
            run.EndSequence();
            break;
        }
        if (run.view.go_posted > 0) {
            // Cleared before Go(), so a request posted during that call survives to the next pass;
            // several waiting requests, say 2, become one Go().
            run.view.go_posted = 0;
            run.controller.Go();
            continue;
        }
        // The timeout brings control back to the cancel check even when the workers are silent.
        run.channel->DispatchOne(handler, kCancelPoll);
    }
    return run.outcomes;
}

}  // namespace reserve

#pragma once
// The application object: start-up checks and order, the settings, the one Internet
// session, the download run and its workers' channel, the command line, the single main
// window, and the shut-down. It owns everything that lives as long as the process. UI
// thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/dial_up.h"
#include "app/ui/qt_prompter.h"
#include "app/ui/rakuda_doc.h"
#include "engine/download_run.h"
#include "engine/internet.h"
#include "engine/session.h"
#include "engine/ui/qt_channel.h"
#include "settings/run_state.h"
#include "settings/settings.h"

class QSocketNotifier;
class QTimer;
class QWidget;

namespace platform {
class Registry;
class SignalPipe;
}  // namespace platform

namespace app {

class CRakudaFrame;
class CRakudaView;
class RakudaService;

// What a start may change (the tests put their own answers and peers in).
struct StartOptions {
    engine::Prompter* prompter = nullptr;  // null: the dialogs, or no questions in automatic mode
    // The end-of-run sound: (error, wave); null plays it.
    std::function<void(bool error, bool wave)> sound;
    std::unique_ptr<DialUp> dial_up;  // null: NetworkManager
    std::string ca_file;              // extra TLS trust, as rakuda-cli's --ca-file
    engine::inet::SessionOpener session_opener = engine::inet::OpenCurlSession;
    // The bus of the window's service; empty: the user's session bus.
    std::string bus_address;
    // False offscreen for want of a display: a window nobody can see would wait for ever,
    // so only an unattended run or a hand-over of URLs goes on.
    bool display = true;
};

class CRakudaApp {
public:
    CRakudaApp();
    ~CRakudaApp();
    CRakudaApp(const CRakudaApp&) = delete;
    CRakudaApp& operator=(const CRakudaApp&) = delete;

    // The start-up sequence; false ends the program before any window is shown (the user
    // has been told why). args are the program's arguments without its name.
    bool InitInstance(const std::vector<std::string>& args, StartOptions options = {});
    // Runs the event loop until the main window has closed; answers the loop's exit code.
    int Exec();
    // The shut-down: settings saved (not in automatic mode), session closed, dial-up released.
    void ExitInstance();

    // Set once the desktop has asked the program to end (SIGTERM at a logout or from
    // systemctl, SIGHUP, SIGINT): the open dialogs close as by their cancel, a run stops as
    // by "中断(&B)", then the main window closes without its question. Nobody is asked
    // anything meanwhile. A wait with an event loop of its own is let finish first.
    bool ending() const { return ending_; }

    // Set when InitInstance gave the command line's URLs to the window already running
    // (its false then ends this start cleanly).
    bool handed_over() const { return handed_over_; }
    // Set when InitInstance would have opened a window with the command line's URLs
    // without a display to show it (its false then ends this start).
    bool wants_display() const { return wants_display_; }

    // The exit status of the process: in automatic mode 1 when a queued set was missing, a
    // run did not end cleanly or a line could not be hung up, else 0.
    int ExitCode() const { return run_failed_ ? 1 : 0; }
    void NoteRunResult(bool clean) { run_failed_ = run_failed_ || !clean; }

    settings::AppSettings& settings() { return settings_; }
    settings::AppRunState& state() { return state_; }
    platform::Registry& store() { return *store_; }
    engine::inet::Session* session() { return session_.get(); }
    // The one run of the program and the channel its workers reach the window through,
    // passed down to the main view's controller.
    const std::shared_ptr<engine::CDownloadRun>& run() { return run_; }
    const std::shared_ptr<engine::QtOwnerChannel>& channel() { return channel_; }
    bool resume_capable() const { return resume_capable_; }
    engine::Prompter& prompter() { return prompter_; }
    DialUp& dial_up() { return *dial_up_; }
    const CRakudaDoc& doc() const { return doc_; }
    CRakudaFrame* frame() { return frame_.get(); }
    CRakudaView* view();

    // Closes the session and opens it anew with the settings' options (after the
    // preferences' OK). When the new one cannot be opened the old one stays.
    void ReopenSession();

    uint32_t ProductVersionNumber() const { return product_version_; }
    void PlayRunSound(bool error, bool wave);
    // The result of a run in a desktop notification while the window is not active.
    void NotifyRunEnd(const std::string& text, bool error);
    // Opens the help pages at a topic in the desktop's browser.
    void OpenHelp(int topic);

private:
    bool CheckToolkit();
    void ChoosePrompter(engine::Prompter* given);
    void WatchStopSignals();
    // The session-bus service of an interactive window; without a bus the window still runs.
    void OfferService(const std::string& bus_address);
    // A command line of URLs only, none of them a reserve set's name; empty otherwise.
    std::vector<std::string> OutsideUrls(const std::vector<std::string>& args);
    // Gives urls to the running window and brings it up; false when no window owns the
    // name. A window that refuses them has its reason told.
    bool HandOver(const std::vector<std::string>& urls, const std::string& bus_address);
    void WithdrawService();
    void OnStopSignal();
    // One step of the ending, taken each time the event loop comes by.
    void ContinueEnding();
    bool InWaitOfItsOwn() const;

    settings::AppSettings settings_;
    settings::AppRunState state_;
    std::unique_ptr<platform::Registry> store_;
    std::unique_ptr<engine::inet::Session> session_;
    std::shared_ptr<engine::CDownloadRun> run_ = std::make_shared<engine::CDownloadRun>();
    std::shared_ptr<engine::QtOwnerChannel> channel_ = std::make_shared<engine::QtOwnerChannel>();
    bool resume_capable_ = false;
    engine::inet::SessionOptions session_options_;  // the ca_file of the options
    engine::inet::SessionOpener session_opener_;
    std::unique_ptr<DialUp> dial_up_;
    QtPrompter dialog_prompter_;
    AutoRunPrompter auto_prompter_;
    ChosenPrompter prompter_;
    std::function<void(bool, bool)> sound_;
    CRakudaDoc doc_;
    std::unique_ptr<CRakudaFrame> frame_;
    std::unique_ptr<RakudaService> service_;
    std::string private_bus_;  // the connection name of a bus given by the caller
    uint32_t product_version_ = 0;
    bool run_failed_ = false;
    bool handed_over_ = false;
    bool wants_display_ = false;
    bool started_ = false;

    std::unique_ptr<platform::SignalPipe> stop_signals_;
    std::unique_ptr<QSocketNotifier> stop_notifier_;
    std::unique_ptr<QTimer> ending_steps_;
    // How many event loops run while nothing but the program's own loop is going.
    int rest_loop_level_ = 0;
    bool ending_ = false;
};

}  // namespace app

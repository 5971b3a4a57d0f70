#include "app/ui/rakuda_app.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDialog>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVersionNumber>
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "app/command_line.h"
#include "app/ui/help_browser.h"
#include "app/ui/nm_dial_up.h"
#include "app/ui/rakuda_frame.h"
#include "app/ui/rakuda_service.h"
#include "app/ui/rakuda_view.h"
#include "app/ui/sound.h"
#include "app/version_info.h"
#include "engine/clipboard_urls.h"
#include "engine/ui/url_list_ctrl.h"
#include "platform/desktop_identity.h"
#include "platform/desktop_notify.h"
#include "platform/registry.h"
#include "platform/signal_pipe.h"
#include "platform/ui/app_icon.h"
#include "platform/ui/qt_translation.h"
#include "reserve/reserve_steps.h"
#include "strings/string_table.h"

using engine::Prompter;
using reserve::StoredReserveSetNames;
using settings::LoadSettings;
using settings::SaveSettings;

namespace app {

namespace {

constexpr char kToolkitTooOld[] = "COMCTL32.DLLのバージョンが古いため処理の継続が出来ません";

// The oldest Qt runtime the program runs on: the one it was built with.
QVersionNumber BuildToolkitVersion() {
    return QVersionNumber::fromString(QStringLiteral(QT_VERSION_STR));
}

// How often the ending looks again whether the next step can be taken. The steps wait for
// event loops to unwind, which nothing announces.
constexpr int kEndingStepMs = 50;

// The window the ending closes next: the modal one on top, else a dialog without a loop of
// its own (the dial status window).
QWidget* DialogToClose() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && qobject_cast<QDialog*>(window)) return window;
    }
    return nullptr;
}

// Closes a window as its cancel does; one that refuses (the reserve list while a set is
// edited) is closed regardless, as the program ends either way.
void CloseAsCancelled(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
        if (dialog->isVisible()) dialog->done(QDialog::Rejected);
    } else if (!window->close()) {
        window->hide();
    }
}

}  // namespace

CRakudaApp::CRakudaApp() {
    // The Wayland app id and the X11 WM_CLASS: the desktop matches the window to its entry.
    QGuiApplication::setDesktopFileName(QLatin1String(platform::kDesktopEntryId));
    prompter_.Choose(&dialog_prompter_);
}

CRakudaApp::~CRakudaApp() {
    // The window and its workers go before the session they use.
    WithdrawService();
    frame_.reset();
}

CRakudaView* CRakudaApp::view() {
    return frame_ ? frame_->view() : nullptr;
}

bool CRakudaApp::CheckToolkit() {
    // The toolkit's own initialisation stands for the object libraries', its runtime
    // version for the common controls'.
    if (!QApplication::instance()) {
        std::fprintf(stderr, "%s\n", strings::Load(100).c_str());
        return false;
    }
    if (QLibraryInfo::version() < BuildToolkitVersion()) {
        prompter_.MessageBox(kToolkitTooOld, engine::msgbox::kOk);
        return false;
    }
    return true;
}

void CRakudaApp::ChoosePrompter(Prompter* given) {
    if (ending_) {
        prompter_.Choose(&auto_prompter_);
    } else if (given) {
        prompter_.Choose(given);
    } else if (state_.AutoRunMode) {
        prompter_.Choose(&auto_prompter_);
    } else {
        prompter_.Choose(&dialog_prompter_);
    }
}

bool CRakudaApp::InitInstance(const std::vector<std::string>& args, StartOptions options) {
    ChoosePrompter(options.prompter);
    if (!CheckToolkit()) return false;
    WatchStopSignals();
    // Without the translation package Qt's own buttons and choosers stay in English.
    platform::LoadQtTranslation();
    product_version_ = app::ProductVersionNumber(&ProgramVersionRecord());
    // The agent name and its header line are built from the same compiled-in version.
    engine::inet::AgentString();

    dial_up_ = options.dial_up ? std::move(options.dial_up) : std::make_unique<NmDialUp>(*this);
    state_.RasAvailable = dial_up_->Bind();
    sound_ = std::move(options.sound);

    platform::Error error;
    store_ = platform::Registry::OpenDefault(&error);
    if (!store_) {
        prompter_.MessageBox(error.detail, engine::msgbox::kIconError);
        return false;
    }
    LoadSettings(*store_, settings_);
    if (settings_.UseBeep != 0 && settings_.BeepMode == 1) RegisterSoundEvents(*store_);
    session_options_.ca_file = std::move(options.ca_file);
    session_opener_ = std::move(options.session_opener);
    if (!engine::inet::OpenInternetSession(settings_, prompter_, &session_, &resume_capable_,
                                           session_options_, session_opener_)) {
        return false;
    }

    state_.PendingReserveSets.clear();
    const std::vector<std::string> outside_urls = OutsideUrls(args);
    if (!outside_urls.empty() && HandOver(outside_urls, options.bus_address)) return false;
    if (!outside_urls.empty() && !options.display) {
        wants_display_ = true;
        return false;
    }
    if (!args.empty() && outside_urls.empty()) {
        ParseCommandLine(args, settings_, state_, [this] {
            return StoredReserveSetNames(*store_, settings_.ReserveFile, &prompter_);
        });
        // No one answers in automatic mode, unless the caller brought its own answers.
        ChoosePrompter(options.prompter);
    }

    frame_ = std::make_unique<CRakudaFrame>(*this);
    dialog_prompter_.SetParent(frame_.get());
    frame_->setWindowIcon(platform::AppIcon());
    frame_->view()->OnInitialUpdate();
    if (!outside_urls.empty()) frame_->view()->list().AddUrls(outside_urls);
    frame_->showNormal();
    frame_->repaint();
    if (!state_.AutoRunMode) OfferService(options.bus_address);
    started_ = true;
    return true;
}

namespace {

// The user's session bus, or the one at address under a connection of that name.
QDBusConnection ServiceBus(const std::string& address) {
    if (address.empty()) return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(QString::fromStdString(address),
                                         QString::fromStdString(address));
}

}  // namespace

void CRakudaApp::OfferService(const std::string& bus_address) {
    private_bus_ = bus_address;
    service_ = std::make_unique<RakudaService>(*this, ServiceBus(bus_address));
    if (!service_->Register()) service_.reset();
}

std::vector<std::string> CRakudaApp::OutsideUrls(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > engine::kMaxOutsideUrls) return {};
    for (const std::string& arg : args) {
        if (!engine::IsOutsideUrl(arg)) return {};
    }
    const std::vector<std::string> sets =
        StoredReserveSetNames(*store_, settings_.ReserveFile, &prompter_);
    for (const std::string& arg : args) {
        if (std::find(sets.begin(), sets.end(), arg) != sets.end()) return {};
    }
    return args;
}

bool CRakudaApp::HandOver(const std::vector<std::string>& urls, const std::string& bus_address) {
    QDBusConnection bus = ServiceBus(bus_address);
    const QString name = QString::fromLatin1(kServiceName);
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(name)) return false;
    QStringList list;
    for (const std::string& url : urls) list << QString::fromStdString(url);
    auto call = [&](const char* method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            name, QString::fromLatin1(kObjectPath), QString::fromLatin1(kServiceInterface),
            QString::fromLatin1(method));
        message.setArguments(arguments);
        return bus.call(message);
    };
    const QDBusMessage added = call("AddUrls", {list});
    (void)call("Raise", {});
    if (!bus_address.empty())
        QDBusConnection::disconnectFromBus(QString::fromStdString(bus_address));
    if (added.type() == QDBusMessage::ErrorMessage) {
        prompter_.MessageBox(added.errorMessage().toStdString(), engine::msgbox::kIconInformation);
        return true;
    }
    handed_over_ = true;
    return true;
}

void CRakudaApp::WithdrawService() {
    service_.reset();
    if (private_bus_.empty()) return;
    QDBusConnection::disconnectFromBus(QString::fromStdString(private_bus_));
    private_bus_.clear();
}

int CRakudaApp::Exec() {
    rest_loop_level_ = QThread::currentThread()->loopLevel() + 1;
    return QApplication::exec();
}

void CRakudaApp::ExitInstance() {
    // At exit no one is left to tell of a store that refuses the record.
    if (started_) (void)SaveSettings(*store_, settings_, state_.AutoRunMode);
    started_ = false;
    WithdrawService();
    frame_.reset();
    session_.reset();
    if (dial_up_) dial_up_->Release();
}

// A signal's handler may do almost nothing: it leaves the signal on a pipe, and the event
// loop takes it from there like any other event.
void CRakudaApp::WatchStopSignals() {
    stop_signals_ =
        std::make_unique<platform::SignalPipe>(std::vector<int>{SIGTERM, SIGHUP, SIGINT});
    if (!stop_signals_->ok()) return;
    stop_notifier_ = std::make_unique<QSocketNotifier>(stop_signals_->fd(), QSocketNotifier::Read);
    QObject::connect(stop_notifier_.get(), &QSocketNotifier::activated, stop_notifier_.get(),
                     [this] { OnStopSignal(); });
}

void CRakudaApp::OnStopSignal() {
    (void)stop_signals_->Take();
    if (ending_) return;
    ending_ = true;
    prompter_.Choose(&auto_prompter_);  // nobody is there to answer any more
    // No further set starts: a dial the ending cancels fails its set only, and the end of
    // that set is the end of the run.
    state_.PendingReserveSets.clear();
    ending_steps_ = std::make_unique<QTimer>();
    QObject::connect(ending_steps_.get(), &QTimer::timeout, ending_steps_.get(),
                     [this] { ContinueEnding(); });
    ending_steps_->start(kEndingStepMs);
    QMetaObject::invokeMethod(
        ending_steps_.get(), [this] { ContinueEnding(); }, Qt::QueuedConnection);
}

// A dialog's loop unwinds once the dialog has closed; dialling waits in a loop of its own
// and returns when it is done.
bool CRakudaApp::InWaitOfItsOwn() const {
    return QThread::currentThread()->loopLevel() > rest_loop_level_;
}

void CRakudaApp::ContinueEnding() {
    if (QWidget* window = DialogToClose()) {
        CloseAsCancelled(window);
        return;
    }
    if (InWaitOfItsOwn() || !frame_) return;
    // The stop ends the run at once: its ticks, its log and, in automatic mode, the
    // request to close come from the run's end as after the button.
    if (state_.Downloading) view()->OnStop();
    if (frame_->close()) ending_steps_->stop();
}

void CRakudaApp::ReopenSession() {
    std::unique_ptr<engine::inet::Session> fresh;
    bool capable = false;
    if (!engine::inet::OpenInternetSession(settings_, prompter_, &fresh, &capable, session_options_,
                                           session_opener_)) {
        return;
    }
    session_ = std::move(fresh);
    resume_capable_ = capable;
    if (CRakudaView* v = view()) v->controller().SetSession(session_.get());
}

void CRakudaApp::PlayRunSound(bool error, bool wave) {
    if (sound_) {
        sound_(error, wave);
    } else if (wave) {
        PlaySoundEvent(*store_, error ? kSoundError : kSoundComplete);
    } else {
        PlayBeep();
    }
}

void CRakudaApp::NotifyRunEnd(const std::string& text, bool error) {
    // Not while one of the program's windows (the main window, the small progress dialog)
    // is the active one, and never without a display: an unattended run from cron runs
    // offscreen.
    const QString qpa = QApplication::platformName();
    if (QApplication::activeWindow() || qpa == QLatin1String("offscreen") ||
        qpa == QLatin1String("minimal")) {
        return;
    }
    (void)platform::SendDesktopNotification(strings::Load(strings::kAppTitle), text, error);
}

void CRakudaApp::OpenHelp(int topic) {
    app::OpenHelp(frame_.get(), topic);
}

}  // namespace app

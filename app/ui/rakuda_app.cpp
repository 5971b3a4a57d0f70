#include "app/ui/rakuda_app.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <cstdio>

#include "app/command_line.h"
#include "app/ui/help_browser.h"
#include "app/ui/nm_dial_up.h"
#include "app/ui/rakuda_frame.h"
#include "app/ui/rakuda_view.h"
#include "app/ui/sound.h"
#include "app/version_info.h"
#include "platform/desktop_notify.h"
#include "platform/registry.h"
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

}  // namespace

CRakudaApp::CRakudaApp() = default;

CRakudaApp::~CRakudaApp() {
    // The window and its workers go before the session they use.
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
        prompter_->MessageBox(kToolkitTooOld, engine::msgbox::kOk);
        return false;
    }
    return true;
}

void CRakudaApp::ChoosePrompter(Prompter* given) {
    if (given) {
        prompter_ = given;
    } else if (state_.AutoRunMode) {
        prompter_ = &auto_prompter_;
    } else {
        prompter_ = &dialog_prompter_;
    }
}

bool CRakudaApp::InitInstance(const std::vector<std::string>& args, StartOptions options) {
    ChoosePrompter(options.prompter);
    if (!CheckToolkit()) return false;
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
        prompter_->MessageBox(error.detail, engine::msgbox::kIconError);
        return false;
    }
    LoadSettings(*store_, settings_);
    if (settings_.UseBeep != 0 && settings_.BeepMode == 1) RegisterSoundEvents(*store_);
    ca_file_ = std::move(options.ca_file);
    session_opener_ = std::move(options.session_opener);
    if (!engine::inet::OpenInternetSession(settings_, *prompter_, &session_, &resume_capable_,
                                           ca_file_, session_opener_)) {
        return false;
    }

    state_.PendingReserveSets.clear();
    if (!args.empty()) {
        ParseCommandLine(args, settings_, state_, [this] {
            return StoredReserveSetNames(*store_, settings_.ReserveFile, prompter_);
        });
        // No one answers in automatic mode, unless the caller brought its own answers.
        ChoosePrompter(options.prompter);
    }

    frame_ = std::make_unique<CRakudaFrame>(*this);
    dialog_prompter_.SetParent(frame_.get());
    frame_->setWindowIcon(QIcon::fromTheme(QStringLiteral("folder-download")));
    frame_->view()->OnInitialUpdate();
    frame_->showNormal();
    frame_->repaint();
    started_ = true;
    return true;
}

void CRakudaApp::ExitInstance() {
    // At exit no one is left to tell of a store that refuses the record.
    if (started_) (void)SaveSettings(*store_, settings_, state_.AutoRunMode);
    started_ = false;
    frame_.reset();
    session_.reset();
    if (dial_up_) dial_up_->Release();
}

void CRakudaApp::ReopenSession() {
    std::unique_ptr<engine::inet::Session> fresh;
    bool capable = false;
    if (!engine::inet::OpenInternetSession(settings_, *prompter_, &fresh, &capable, ca_file_,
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

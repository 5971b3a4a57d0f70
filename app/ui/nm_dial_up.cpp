/*
 * Connects the dial-up procedures to the program's windows. NmDialUp forwards each call to
 * procedures_ and turns its numeric results into bool, with 1 alone meaning success. The
 * procedures call back through User, which puts their questions to the application's prompter,
 * opens the status window and keeps events running while they wait. The status window belongs to
 * the procedures; User only watches it for a cancel.
 */
#include "app/ui/nm_dial_up.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "app/ui/rakuda_app.h"
#include "app/ui/rakuda_frame.h"
#include "dialup/ui/dial_status_dialog.h"

using dialup::Answer;
using dialup::Buttons;
namespace msgbox = engine::msgbox;

namespace app {

namespace {

constexpr qint64 kSliceMs = 100;  // the procedures' poll

// The wait cursor for the length of a command.
class WaitCursor {
public:
    // Qt stacks override cursors, so nested commands each undo only their own. As a local object
    // it restores the cursor on every way out of the command.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Any id but No and Cancel counts as Yes, so the OK of a plain message or countdown does too.
Answer AnswerOf(int id) {
    if (id == msgbox::kIdNo) return Answer::No;
    if (id == msgbox::kIdCancel) return Answer::Cancel;
    return Answer::Yes;
}

int CountdownMode(Buttons buttons) {
    switch (buttons) {
        case Buttons::YesNo:
            return engine::kCountdownYesNo;
        case Buttons::YesNoCancel:
            return engine::kCountdownYesNoCancel;
        default:
            return engine::kCountdownOk;
    }
}

}  // namespace

// The procedures' questions through the application's prompter (the dialogs, or the
// automatic answers), the status window over the main window.
class NmDialUp::User : public dialup::DialUser {
public:
    explicit User(CRakudaApp& app) : app_(app) {}

    void Tell(const std::string& text, bool information) override {
        app_.prompter().MessageBox(text,
                                   msgbox::kOk | (information ? msgbox::kIconInformation : 0));
    }
    Answer AskYesNo(const std::string& text) override {
        return AnswerOf(app_.prompter().MessageBox(text, msgbox::kYesNo | msgbox::kIconQuestion));
    }
    Answer Countdown(const std::string& text, Buttons buttons, int seconds) override {
        return AnswerOf(app_.prompter().Countdown(text, CountdownMode(buttons), seconds));
    }
    std::unique_ptr<dialup::DialStatus> OpenStatus(const std::string& entry) override {
        // Ownership goes to the caller and only a QPointer stays here. It becomes null when the
        // window is destroyed, so a Wait after the dial does not touch a dead object.
        auto status = std::make_unique<dialup::CDialStatusDlg>(entry, app_.frame());
        status_ = status.get();
        return status;
    }
    // The window's events run meanwhile; the procedures take in NetworkManager's after it.
    // A cancel (the button, or the program ending) or the main window closed under a dial
    // ends a long wait (the redial's) after one poll's length.
    void Wait(int milliseconds) override {
        // Waits in slices so that a cancel is noticed early. For 250 ms the timer runs 100, 100
        // and 50 ms: at 100 there are 150 left, at 200 there are 50, and at 250 none, which ends
        // the loop. The time left comes from the elapsed clock, so late timer events do not add
        // up.
        QElapsedTimer waited;
        waited.start();
        QEventLoop loop;
        QTimer slice;
        slice.setTimerType(Qt::PreciseTimer);
        slice.setSingleShot(true);
        QObject::connect(&slice, &QTimer::timeout, &loop, [&] {
            const qint64 left = milliseconds - waited.elapsed();
            if (left <= 0 || (status_ && (status_->cancel_asked() || status_->OwnerClosed()))) {
                loop.quit();
            } else {
                slice.start(static_cast<int>(std::min(left, kSliceMs)));
            }
        });
        slice.start(static_cast<int>(std::min<qint64>(milliseconds, kSliceMs)));
        loop.exec();
    }

private:
    CRakudaApp& app_;
    QPointer<dialup::CDialStatusDlg> status_;  // the dial's, while one runs
};

NmDialUp::NmDialUp(CRakudaApp& app)
    : user_(std::make_unique<User>(app)), procedures_(ras_, app.settings(), app.state(), *user_) {}

// Defined here because unique_ptr needs the complete User to delete it, and the header only
// declares that class.
NmDialUp::~NmDialUp() = default;

bool NmDialUp::Bind() {
    // Members are built in the header's order, so ras_ and user_ exist before procedures_ receives
    // them and are destroyed after it.
    return ras_.Load() == 1;
}

void NmDialUp::Release() {
    ras_.Unload();
}

bool NmDialUp::IsConnected() {
    return procedures_.IsConnected() == 1;
}

// The reason is copied out after a success as well, so failure must not be null. The empty entry
// name stands for the default entry.
bool NmDialUp::DialConnection(platform::Error* failure) {
    const bool connected = procedures_.DialConnection("", true) == 1;
    *failure = procedures_.failure();
    return connected;
}

bool NmDialUp::HangUpConnections(platform::Error* failure) {
    const WaitCursor wait;
    const bool hung_up = procedures_.HangUpConnections(true) == 1;
    *failure = procedures_.failure();
    return hung_up;
}

std::vector<std::string> NmDialUp::EntryNames() {
    return procedures_.EntryNames();
}

dialup::MenuStates NmDialUp::MenuStates() {
    return procedures_.MenuStatesNow();
}

dialup::ConnectMenu NmDialUp::BuildConnectMenu() {
    return procedures_.BuildConnectMenu();
}

void NmDialUp::ConnectCommand(const std::string& item_text) {
    const WaitCursor wait;
    procedures_.ConnectCommand(item_text);
}

// Passes false where the automatic HangUpConnections above passes true. The result is dropped,
// since a menu command returns nothing.
void NmDialUp::HangUpCommand() {
    const WaitCursor wait;
    (void)procedures_.HangUpConnections(false);
}

}  // namespace app

// The program's dial-up commands against NetworkManager's mock: the Connect submenu, the
// hang-up command, the dial status window and the dial of automatic mode.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <memory>

#include "tests/support/peers.h"
#include "tests/ui/modal_answer.h"
#include "tests/ui/ui_support.h"

using testing_support::NmPeer;
using ui_test::ProgramTest;

namespace {

// Entry commands are numbered upwards from kFirstEntry, so the first ten take 32779 to 32788.
constexpr int kHangUp = 32778, kFirstEntry = 32779;
// The JSON object is left open on purpose: WithMobile appends further members, each starting with
// a comma, and then the closing brace.
constexpr char kMobile[] = R"({"entries": [["Mobile", "gsm"], ["Wired", "802-3-ethernet"]])";

// Tests call StartWith once with the mock's JSON and then inspect menus, windows and the mock's
// call counts. Menu states are a snapshot taken by UpdateMenuStates, so a test calls it again
// after the line goes up or down and before it checks what is enabled.
class DialUpWindowTest : public ProgramTest {
protected:
    // The mock first: the program binds NetworkManager as it starts.
    void StartWith(const std::string& parameters, bool network_manager = true,
                   const std::vector<std::string>& args = {}) {
        nm = std::make_unique<NmPeer>(parameters, network_manager);
        ASSERT_TRUE(Start(args));
        frame().UpdateMenuStates();
    }
    std::string WithMobile(const std::string& more) { return std::string(kMobile) + more + "}"; }
    QMenu* ConnectMenu() { return frame().findChild<QMenu*>(QStringLiteral("menuConnect")); }
    QDialog* StatusWindow() { return frame().findChild<QDialog*>(QStringLiteral("dlg154")); }
    // False for a command that does not exist as well as for a disabled one; tests that care about
    // the difference compare Command with nullptr.
    bool Enabled(int id) { return frame().Command(id) && frame().Command(id)->isEnabled(); }

    std::unique_ptr<NmPeer> nm;
};

TEST_F(DialUpWindowTest, ConnectMenuHoldsTheFirstTenEntries) {
    std::string entries = R"({"entries": [)";
    for (int i = 1; i <= 12; ++i) {
        // The separator goes before every entry but the first, since JSON allows no trailing
        // comma.
        entries +=
            std::string(i > 1 ? ", " : "") + R"(["Line )" + std::to_string(i) + R"(", "gsm"])";
    }
    StartWith(entries + "]}");
    EXPECT_TRUE(app.state().RasAvailable);
    EXPECT_TRUE(ConnectMenu()->isEnabled());
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(frame().Command(kFirstEntry + i), nullptr) << i;
        EXPECT_EQ(frame().Command(kFirstEntry + i)->text().toStdString(),
                  "&" + std::to_string(i + 1) + ":Line " + std::to_string(i + 1));
        EXPECT_TRUE(Enabled(kFirstEntry + i));
    }
    EXPECT_EQ(frame().Command(kFirstEntry + 10), nullptr);
    EXPECT_FALSE(Enabled(kHangUp));
}

TEST_F(DialUpWindowTest, WithoutNetworkManagerTheCommandsAreGray) {
    StartWith("{}", false);
    EXPECT_FALSE(app.state().RasAvailable);
    EXPECT_FALSE(ConnectMenu()->isEnabled());
    EXPECT_EQ(frame().Command(kFirstEntry), nullptr);
    EXPECT_FALSE(Enabled(kHangUp));
    EXPECT_FALSE(Control(1121)->isEnabled());
}

// The switch names an entry to dial, yet both automatic settings must stay 0 when there is no
// NetworkManager to dial with.
TEST_F(DialUpWindowTest, DialSwitchesHaveNoEffectWithoutNetworkManager) {
    StartWith("{}", false, {"/AD:Mobile"});
    EXPECT_EQ(app.settings().RasAutoDial, 0);
    EXPECT_EQ(app.settings().RasAutoHangUp, 0);
}

TEST_F(DialUpWindowTest, HangUpCommandTakesTheLineDown) {
    // With the line already up at the start, hang-up is enabled and the Connect menu is not; after
    // the hang-up the two must have changed places.
    StartWith(WithMobile(R"(, "active": ["Mobile"])"));
    EXPECT_TRUE(Enabled(kHangUp));
    EXPECT_FALSE(ConnectMenu()->isEnabled());
    frame().Command(kHangUp)->trigger();  // the prompter answers Yes
    EXPECT_EQ(prompter.asked, std::vector<std::string>{"Mobileへの接続を切断します"});
    EXPECT_EQ(nm->Calls("DeactivateConnection"), 1);
    frame().UpdateMenuStates();
    EXPECT_FALSE(Enabled(kHangUp));
    EXPECT_TRUE(ConnectMenu()->isEnabled());
    EXPECT_TRUE(Enabled(kFirstEntry));
}

TEST_F(DialUpWindowTest, ConnectCommandDialsThroughTheStatusWindow) {
    StartWith(WithMobile(""));
    std::string title;
    bool frame_disabled = false;
    // Armed before the trigger, because the status window is gone again when trigger returns. The
    // title and the frame's disabled state can only be captured while the window is up.
    dialog_test::OnceTrue([this] { return StatusWindow() != nullptr; },
                          [&] {
                              title = StatusWindow()->windowTitle().toStdString();
                              frame_disabled = !frame().isEnabled();
                          });
    frame().Command(kFirstEntry)->trigger();
    EXPECT_EQ(title, "Mobileへ接続しています...");
    EXPECT_TRUE(frame_disabled);
    EXPECT_EQ(StatusWindow(), nullptr);
    EXPECT_TRUE(frame().isEnabled());
    EXPECT_TRUE(prompter.asked.empty());
    frame().UpdateMenuStates();
    EXPECT_TRUE(Enabled(kHangUp));
    EXPECT_FALSE(ConnectMenu()->isEnabled());
}

TEST_F(DialUpWindowTest, CancelInTheStatusWindowStopsTheDial) {
    StartWith(WithMobile(R"(, "scenario": "hold")"));
    // Waiting for this text, not just for the window, makes the click land while the dial is under
    // way. The condition is also tried before the window exists, hence the null checks.
    dialog_test::OnceTrue(
        [this] {
            QDialog* status = StatusWindow();
            auto* text = status ? platform::FindControl<QLabel>(status, 1013) : nullptr;
            return text && text->text() == QStringLiteral("ポートを開いています...");
        },
        [this] { platform::FindControl<QAbstractButton>(StatusWindow(), 2)->click(); });
    frame().Command(kFirstEntry)->trigger();
    EXPECT_EQ(StatusWindow(), nullptr);
    // Cancelling must also withdraw the attempt from NetworkManager, not merely close the window.
    EXPECT_EQ(nm->Calls("DeactivateConnection"), 1);
    EXPECT_TRUE(frame().isEnabled());
}

// The window closing under an unattended run's dial (as when the program is told to end)
// cancels the dial and drops the attempt; the run fails.
TEST_F(DialUpWindowTest, ClosingTheWindowCancelsTheDialOfAutomaticMode) {
    testing_support::TempDir save;
    // Creates the reservation set through the command-line program, with "-i -" reading its single
    // URL from standard input. The window program is then started with the set's name, and its log
    // is expected in the set's save folder.
    const auto made = testing_support::RunCli({"sets", "new", "First", "-o", save.str(), "-i", "-"},
                                              "http://127.0.0.1:1/a.bin\n");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    StartWith(WithMobile(R"(, "scenario": "hold")"), true, {"First", "/AD:Mobile"});
    dialog_test::OnceTrue(
        [this] {
            QDialog* status = StatusWindow();
            auto* text = status ? platform::FindControl<QLabel>(status, 1013) : nullptr;
            return text && text->text() == QStringLiteral("ポートを開いています...");
        },
        [this] { frame().close(); });
    // Nothing here blocks until the run is over, so events are pumped until the exit code reports
    // the failure; the checks below rely on that.
    ASSERT_TRUE(dialog_test::PumpUntil([this] { return app.ExitCode() == 1; }));
    EXPECT_EQ(StatusWindow(), nullptr);
    EXPECT_FALSE(frame().isVisible());
    // One activation and one deactivation: the cancelled dial is dropped and not tried again.
    EXPECT_EQ(nm->Calls("ActivateConnection"), 1);
    EXPECT_EQ(nm->Calls("DeactivateConnection"), 1);
    const std::string log = testing_support::ReadFile(save.path() / "_Rakuda00.log");
    EXPECT_NE(log.find("ﾀﾞｲｱﾙｱｯﾌﾟ接続が正常に終了しませんでした (ダイアルを中止しました)"),
              std::string::npos)
        << log;
}

}  // namespace

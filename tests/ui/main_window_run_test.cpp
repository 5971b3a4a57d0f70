// Runs from the main window and from the command line against local peers.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

#include "app/ui/rakuda_frame.h"
#include "platform/registry.h"
#include "rakuda_version.h"
#include "reserve/reserve_list.h"
#include "tests/support/peers.h"
#include "tests/ui/modal_answer.h"
#include "tests/ui/ui_support.h"

using engine::kOverwriteAll;
using engine::kOverwriteSkip;
using engine::kOverwriteYes;
using reserve::CReserveList;
using settings::AppSectionKey;
using settings::AppSettings;

namespace {

namespace fs = std::filesystem;
using dialog_test::PumpUntil;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using ui_test::ProgramTest;

// Picks out log files by the start of their names; rfind with position 0 matches only there.
// Directory order is unspecified, so an index into the result is meaningful only when a single log
// is expected.
std::vector<std::string> LogFiles(const fs::path& folder) {
    std::vector<std::string> logs;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("_Rakuda", 0) == 0 || name.rfind("_RKLog", 0) == 0) logs.push_back(name);
    }
    return logs;
}

// Drives the real main window inside the test process. The peers serve files from root, the window
// saves into save, and the questions and sounds of a run are recorded in prompter and sounds
// instead of reaching a user.
class WindowRun : public ProgramTest {
protected:
    // Starts the program, then fixes the settings the checks depend on, so that the counts of logs
    // and sounds do not hang on defaults. Tests that need other settings must change them after
    // this call and before OnGo().
    void StartWith(int threads) {
        ASSERT_TRUE(Start());
        AppSettings& s = app.settings();
        s.DLThreadNum = threads;
        s.UseBeep = 1;
        s.BeepMode = 0;
        s.AutoLogSave = 1;
        s.CreateHtmlLog = 0;
        Control<QLineEdit>(1006)->setText(QString::fromStdString(save.str()));
        frame().show();
    }
    int Row(const std::string& url) { return list().FindExact(url); }

    TempDir root, save;
};

TEST_F(WindowRun, NoToTheDialQuestionRunsWithoutDialling) {
    testing_support::NmPeer nm(R"({"entries": [["Mobile", "gsm"]]})");
    testing_support::NginxPeer web(root.path());
    WriteFile(root.path() / "a.txt", "a");
    StartWith(1);
    app.settings().RasAutoDial = 1;
    app.settings().RasDefaultEntry = "Mobile";
    list().AppendRow(web.http_url() + "/a.txt", "", true);
    // The answer is queued before the run starts, because the dial question comes up during it.
    prompter.countdown_answers = {engine::msgbox::kIdNo};

    view().OnGo();
    // The workers report to the UI thread through its event loop, so the test has to pump events
    // for Downloading to be cleared; a plain wait would never see the run end.
    ASSERT_TRUE(PumpUntil([&] { return !app.state().Downloading; }));
    EXPECT_EQ(ReadFile(save.path() / "a.txt"), "a");
    // The peer would have recorded a dial attempt. The file above shows that refusing to dial does
    // not cancel the download.
    EXPECT_EQ(nm.Calls("ActivateConnection"), 0);
    EXPECT_EQ(prompter.asked.front(), "Mobileへ接続します");
}

TEST_F(WindowRun, FetchesTheTickedUrlsAndEndsTheRun) {
    testing_support::NginxPeer web(root.path());
    WriteFile(root.path() / "a.bin", std::string(100000, 'a'));
    WriteFile(root.path() / "b.txt", "bee");
    WriteFile(root.path() / "c.txt", "not ticked");
    StartWith(2);
    list().AppendRow(web.http_url() + "/a.bin", "", true);
    list().AppendRow(web.http_url() + "/b.txt", "", true);
    list().AppendRow(web.http_url() + "/c.txt", "", false);

    view().OnGo();
    // No events are pumped between OnGo() and the PumpUntil below, so these checks see the
    // controls as OnGo() left them, with the run still open.
    ASSERT_TRUE(app.state().Downloading);
    // Only what a run allows is usable meanwhile, and the window cannot be closed.
    EXPECT_FALSE(Control(1008)->isEnabled());
    EXPECT_TRUE(Control(1011)->isEnabled());
    EXPECT_FALSE(list().EditingEnabled());
    EXPECT_FALSE(frame().close());
    ASSERT_TRUE(PumpUntil([&] { return !app.state().Downloading; }));

    const fs::path folder = save.path();
    EXPECT_EQ(ReadFile(folder / "a.bin"), std::string(100000, 'a'));
    EXPECT_EQ(ReadFile(folder / "b.txt"), "bee");
    EXPECT_FALSE(fs::exists(folder / "c.txt"));
    // Fetched entries are unticked; the untouched one keeps its tick.
    EXPECT_FALSE(list().Checked(Row(web.http_url() + "/a.bin")));
    EXPECT_FALSE(list().Checked(Row(web.http_url() + "/b.txt")));
    EXPECT_FALSE(list().Checked(Row(web.http_url() + "/c.txt")));
    // Ticked rows over all rows: the two fetched ones have lost their ticks and the third never
    // had one, hence 0 of 3.
    EXPECT_EQ(Text(1043), "総数 = 0/3");
    EXPECT_EQ(Text(1013), "すべて正常終了");
    EXPECT_EQ(Text(1009), "");
    EXPECT_EQ(frame().windowTitle().toStdString(), "ラクダ便 - Rakuda");
    // The whole list is compared, so a second announcement or an unexpected question would fail
    // here as well.
    ASSERT_EQ(prompter.asked, std::vector<std::string>{"すべて正常終了"});
    // One sound, with the flag false for a run that ended well; the stopped run further down gives
    // true.
    EXPECT_EQ(sounds, std::vector<bool>{false});
    EXPECT_EQ(LogFiles(folder).size(), 1u);
    EXPECT_TRUE(Control(1008)->isEnabled());
    EXPECT_TRUE(Control(1019)->isEnabled());
    EXPECT_FALSE(Control(1011)->isEnabled());
    EXPECT_TRUE(list().EditingEnabled());

    // The log viewer covers the main window and shows the workers' sections only, without
    // the run's header.
    std::string shown;
    QRect covered;
    // The viewer is modal and OnLog() returns only after it closes, so the text and the geometry
    // are copied out while it is still open.
    dialog_test::AnswerNextModal([&](QWidget* viewer) {
        shown = viewer->findChild<QPlainTextEdit*>("ctl1021")->toPlainText().toStdString();
        covered = viewer->frameGeometry();
        viewer->close();
    });
    view().OnLog();
    EXPECT_NE(shown.find(web.http_url() + "/a.bin"), std::string::npos);
    EXPECT_EQ(shown.find("保存ディレクトリ"), std::string::npos);
    EXPECT_EQ(covered, frame().frameGeometry());
}

TEST_F(WindowRun, TheWindowsRunTakesNamesRefererAndCookiesFromTheSettings) {
    WriteFile(root.path() / "写真.bin", "p");
    const std::string cookies = save.str() + "/cookies.txt";
    // One line of the Netscape cookie format, with tabs between its seven fields: domain,
    // subdomain flag, path, secure flag, expiry, name and value. An expiry of 0 means a session
    // cookie. The domain must match the peer's host for the cookie to be sent.
    WriteFile(cookies, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret\n");
    ASSERT_EQ(::chmod(cookies.c_str(), 0600), 0);
    testing_support::FaultPeer fault(root.path());
    StartWith(1);
    app.settings().RefererMode = 2;
    app.settings().RefererURL = "http://pages.example.jp/";
    app.settings().CookieFile = cookies;
    // The escapes are the UTF-8 bytes of 写真, so the peer finds the file written above, and the
    // download must be saved under the decoded name.
    list().AppendRow(fault.url() + "/%E5%86%99%E7%9C%9F.bin", "", true);
    view().OnGo();
    ASSERT_TRUE(PumpUntil([&] { return !app.state().Downloading; }));
    EXPECT_EQ(ReadFile(save.path() / "写真.bin"), "p");
    const auto requests = fault.Requests();
    // Stops the test unless there was exactly one request, since the lines below index the first.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Values("Referer"), std::vector<std::string>{"http://pages.example.jp/"});
    EXPECT_EQ(requests[0].Values("Cookie"), std::vector<std::string>{"sid=secret"});
    EXPECT_EQ(Text(1013), "すべて正常終了");
}

TEST_F(WindowRun, ARefusedCookieFileShowsItsReasonInAMessageBox) {
    const std::string cookies = save.str() + "/cookies.txt";
    WriteFile(cookies, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret\n");
    ASSERT_EQ(::chmod(cookies.c_str(), 0644), 0);
    testing_support::FaultPeer fault(root.path());
    StartWith(1);
    app.settings().CookieFile = cookies;
    list().AppendRow(fault.url() + "/a.bin", "", true);
    view().OnGo();
    EXPECT_FALSE(app.state().Downloading);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_NE(prompter.asked[0].find("他のユーザーも読み書きできるため使いません"),
              std::string::npos)
        << prompter.asked[0];
    EXPECT_TRUE(fault.Requests().empty());
}

TEST_F(WindowRun, QuestionsOfTheWorkersAnsweredOnTheUiThread) {
    testing_support::FaultPeer fault(root.path());
    WriteFile(root.path() / "secret.txt", "hidden");
    WriteFile(root.path() / "there.txt", "new");
    // With a single worker the rows are handled one after the other, which makes the order of the
    // questions predictable: first the password, then the overwrite, then the result.
    StartWith(1);
    // With overwriting set to ask and resuming off, the old file in the save folder leads to a
    // question instead of being replaced or continued.
    app.settings().ForceOverWrite = 0;  // ask
    app.settings().UseResume = 0;
    WriteFile(save.path() / "there.txt", "old");
    prompter.user = "user";
    prompter.password = "pw";
    // The path itself tells the peer which user and password to demand, and they match what the
    // prompter answers. The saved name is the last segment alone.
    const std::string secret = fault.url() + "/auth=user:pw/secret.txt";
    const std::string there = fault.url() + "/there.txt";
    list().AppendRow(secret, "", true);
    list().AppendRow(there, "", true);
    view().OnGo();
    ASSERT_TRUE(PumpUntil([&] { return !app.state().Downloading; }));
    EXPECT_EQ(ReadFile(save.path() / "secret.txt"), "hidden");
    EXPECT_EQ(ReadFile(save.path() / "there.txt"), "new");
    const std::vector<std::string> asked{"password Rakuda peer (127.0.0.1)", "overwrite " + there,
                                         "すべて正常終了"};
    EXPECT_EQ(prompter.asked, asked);
}

// Each answer of the overwrite question; a path chosen after "いいえ(&N)" is linked in the
// log by its name only when it lies in the save folder.
TEST_F(WindowRun, OverwriteQuestionAnsweredEachWay) {
    testing_support::NginxPeer web(root.path());
    WriteFile(root.path() / "there.txt", "new");
    TempDir elsewhere;
    StartWith(1);
    app.settings().ForceOverWrite = 0;  // ask
    app.settings().UseResume = 0;
    const std::string inside = (save.path() / "renamed.txt").string();
    const std::string outside = (elsewhere.path() / "far.txt").string();
    // kOverwriteYes appears with and without a chosen path: with none it replaces the old file,
    // and with one the download goes to that path and the old file stays.
    struct Case {
        int answer;
        std::string chosen;   // the path after "いいえ(&N)"
        std::string written;  // the file that receives the download, "" for none
        std::string log_piece;
    } cases[] = {
        {kOverwriteYes, "", "there.txt", "/there.txt -> there.txt: "},
        {kOverwriteAll, "", "there.txt", "/there.txt -> there.txt: "},
        {kOverwriteSkip, "", "", "/there.txt -> ユーザー操作でスキップしました"},
        {kOverwriteYes, inside, inside, "/there.txt -> renamed.txt: "},
        {kOverwriteYes, outside, outside, "/there.txt -> " + outside + ": "},
    };
    list().AppendRow(web.http_url() + "/there.txt", "", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + " " + c.chosen);
        // Each round starts from the same state: the old file back in place and no leftovers from
        // earlier rounds. fs::remove() does not mind a file that is not there.
        WriteFile(save.path() / "there.txt", "old");
        fs::remove(inside);
        fs::remove(outside);
        // A finished download unticks its row, so without this the next round would have nothing
        // to fetch.
        list().SetChecked(0, true);
        prompter.asked.clear();
        prompter.overwrite_answer = c.answer;
        prompter.overwrite_path = c.chosen;
        view().OnGo();
        ASSERT_TRUE(PumpUntil([&] { return !app.state().Downloading; }));
        // Only the first entry is compared, because the announcement of the result follows it.
        EXPECT_EQ(prompter.asked.front(), "overwrite " + web.http_url() + "/there.txt");
        // Joining an absolute path gives that path alone, so "there.txt" lands in the save folder
        // while inside and outside stay as they are.
        const fs::path written = save.path() / c.written;
        if (!c.written.empty()) {
            EXPECT_EQ(ReadFile(written), "new");
        }
        // In every case but a plain overwrite the old file must survive untouched.
        if (c.written != "there.txt") {
            EXPECT_EQ(ReadFile(save.path() / "there.txt"), "old");
        }
        // Checks both alternative paths in every round, so a download written to the wrong one, or
        // to both, is noticed.
        EXPECT_EQ(fs::exists(inside), c.written == inside);
        EXPECT_EQ(fs::exists(outside), c.written == outside);
        // StartWith(1) leaves worker 0 as the only one, so its section holds the line for this
        // download.
        const std::string& log = view().controller().worker(0).log_section;
        EXPECT_NE(log.find(c.log_piece), std::string::npos) << log;
        // The tick stays only when the download was skipped: written is empty in just that case.
        EXPECT_EQ(list().Checked(0), c.written.empty());
    }
}

// A long run of small files with three workers: when the result is announced the counts
// have reached the end, whatever order the workers' last messages came in.
TEST_F(WindowRun, TheCountsReachTheEndOfALongRun) {
    constexpr int kFiles = 3000;
    testing_support::NginxPeer web(root.path());
    StartWith(3);
    list().setUpdatesEnabled(false);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        WriteFile(root.path() / name, name);
        list().AppendRow(web.http_url() + "/" + name, "", true);
    }
    list().setUpdatesEnabled(true);
    std::string count, total;
    int bar = -1;
    prompter.on_message_box = [&] {
        count = Text(1043);
        total = Text(1009);
        bar = Control<QProgressBar>(1004)->value();
    };
    view().OnGo();
    ASSERT_TRUE(PumpUntil([&] { return !app.state().Downloading; }));
    ASSERT_EQ(prompter.asked, std::vector<std::string>{"すべて正常終了"});
    const std::string all = std::to_string(kFiles);
    EXPECT_EQ(count, "総数 = 0/" + all);
    EXPECT_EQ(total, all + "/" + all);
    EXPECT_EQ(bar, kFiles);
    EXPECT_EQ(Text(1043), "総数 = 0/" + all);
}

TEST_F(WindowRun, SmallDialogOwnsTheRunWhileTheFrameIsMinimised) {
    testing_support::NginxPeer web(root.path());
    WriteFile(root.path() / "a.txt", "ay");
    StartWith(1);
    app.settings().SmallDialog = 1;
    list().AppendRow(web.http_url() + "/a.txt", "", true);
    // The announcement comes on the restored frame, with the result in its title and status.
    bool minimised = true;
    std::string title, status;
    // Runs while the announcement is up. The title has to be read at this moment, since it shows
    // the result only for a time: after a finished run the window carries its normal title again.
    prompter.on_message_box = [&] {
        // A box runs the event loop while it is up, and so paints the window.
        (void)QTest::qWaitFor([&] { return Text(1013) == "すべて正常終了"; }, 5000);
        minimised = frame().isMinimized();
        title = frame().windowTitle().toStdString();
        status = Text(1013);
    };
    // The dialog runs modally until the run has ended.
    view().OnGo();
    // The state is checked after OnGo() returns too, so the test does not depend on whether the
    // last messages were handled inside the dialog or after it.
    ASSERT_TRUE(PumpUntil([&] { return !app.state().Downloading; }));
    EXPECT_EQ(ReadFile(save.path() / "a.txt"), "ay");
    EXPECT_FALSE(list().Checked(0));
    EXPECT_FALSE(frame().isMinimized());
    ASSERT_EQ(prompter.asked, std::vector<std::string>{"すべて正常終了"});
    EXPECT_FALSE(minimised);
    EXPECT_EQ(title, "すべて正常終了 - Rakuda");
    EXPECT_EQ(status, "すべて正常終了");
    EXPECT_EQ(Text(1013), "すべて正常終了");
    EXPECT_EQ(sounds, std::vector<bool>{false});
    EXPECT_EQ(LogFiles(save.path()).size(), 1u);
}

TEST_F(WindowRun, StopDuringThreeWorkersEndsTheRunOnce) {
    testing_support::FaultPeer fault(root.path());
    for (const char* name : {"s1.bin", "s2.bin", "s3.bin"}) {
        WriteFile(root.path() / name, std::string(50000, 's'));
    }
    StartWith(3);
    for (const char* name : {"s1.bin", "s2.bin", "s3.bin"}) {
        // The stall segment in the path makes the peer hold the transfer up, so the three
        // downloads are still open when the stop comes.
        list().AppendRow(fault.url() + "/stall=100/" + name, "", true);
    }
    view().OnGo();
    // Waits until the peer has seen all three requests, so that the stop meets three busy workers
    // and not some that have yet to connect.
    ASSERT_TRUE(PumpUntil([&] { return fault.Requests().size() >= 3; }));
    view().OnStop();
    // End messages that come after the stop change nothing.
    ASSERT_TRUE(PumpUntil([&] { return !view().controller().AnyWorkerRunning(); }));
    // The workers are finished, but messages they posted may still be queued. Several rounds of
    // event handling deliver them, so that a second announcement or an overwritten status would
    // show in the checks below.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();

    EXPECT_FALSE(app.state().Downloading);
    // The workers' last progress lines, handled after the run ended, leave the result shown.
    EXPECT_EQ(Text(1013), "キャンセルされました");
    EXPECT_EQ(prompter.asked, std::vector<std::string>{"キャンセルされました"});
    // A single entry, although three workers ended: the end of the run is handled once, not once
    // for each worker.
    EXPECT_EQ(sounds, std::vector<bool>{true});
    EXPECT_EQ(LogFiles(save.path()).size(), 1u);
    // Nothing was completed, so every row keeps its tick and the same run can be started again.
    for (int row = 0; row < list().Count(); ++row) EXPECT_TRUE(list().Checked(row)) << row;
}

// The desktop asks the program to end (SIGTERM) during a run: the window that is up closes
// as by its cancel, the run stops as by "中断(&B)" (ticks back, log saved), then the main
// window closes. Nobody is asked anything: neither the result nor "ラクダを終了します".
struct EndingCase {
    const char* name;
    bool small_dialog;  // the run in the small progress dialog, which is modal
    bool about_box;     // the About box open over the main view's run
};

class EndingRun : public WindowRun, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingRun, StopsTheRunThenClosesTheWindowUnasked) {
    const EndingCase& c = GetParam();
    testing_support::FaultPeer fault(root.path());
    WriteFile(root.path() / "a.txt", "a");
    WriteFile(root.path() / "slow.bin", std::string(50000, 's'));
    StartWith(1);
    app.settings().SmallDialog = c.small_dialog ? 1 : 0;
    const std::string fetched = fault.url() + "/a.txt";
    const std::string stalled = fault.url() + "/stall=100/slow.bin";
    list().AppendRow(fetched, "", true);
    list().AppendRow(stalled, "", true);
    // One worker: the stalled file is asked for once the first has been fetched.
    auto signal_once_stalled = [&] {
        ASSERT_TRUE(PumpUntil([&] { return fault.Requests().size() >= 2; }));
        std::raise(SIGTERM);
    };
    // A modal window runs its own loop: the signal comes while it is up, and it is left open.
    if (c.small_dialog || c.about_box) {
        dialog_test::AnswerNextModal([&](QWidget*) { signal_once_stalled(); });
    }
    view().OnGo();
    if (c.about_box) {
        frame().Command(57664)->trigger();
    } else if (!c.small_dialog) {
        signal_once_stalled();
    }
    ASSERT_TRUE(PumpUntil([&] { return !frame().isVisible(); }));

    EXPECT_TRUE(app.ending());
    EXPECT_FALSE(app.state().Downloading);
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Text(1013), "キャンセルされました");
    EXPECT_FALSE(list().Checked(Row(fetched)));
    EXPECT_TRUE(list().Checked(Row(stalled)));
    EXPECT_EQ(ReadFile(save.path() / "a.txt"), "a");
    const std::vector<std::string> logs = LogFiles(save.path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ReadFile(save.path() / logs[0]);
    EXPECT_NE(log.find(stalled), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signal, EndingRun,
                         ::testing::Values(EndingCase{"MainView", false, false},
                                           EndingCase{"AboutBoxOpen", false, true},
                                           EndingCase{"SmallDialog", true, false}),
                         [](const auto& each) { return std::string(each.param.name); });

// ---------------------------------------------------------------------------------------
// The program itself in automatic mode

std::vector<int> StoredTicks(const std::string& name) {
    // Reads the set back from the registry, as the program left it, and gives one value per URL in
    // list order. A store that does not open, a list that does not load and an unknown name all
    // give an empty vector, which no caller expects, so each of them fails the comparison.
    platform::Error error;
    auto store = platform::Registry::OpenDefault(&error);
    std::vector<int> ticks;
    CReserveList list;
    if (!store || !list.Load(*store)) return ticks;
    const int index = list.FindByName(name);
    if (index < 0) return ticks;
    for (const auto& e : list[index].urls) ticks.push_back(e->check);
    return ticks;
}

// Runs the built program as a separate process, so the tests can judge it only by what it leaves
// behind: exit code, saved files, stored sets and the calls the peers saw.
class AutomaticRun : public ::testing::Test {
protected:
    testing_support::ProcessResult Program(const std::vector<std::string>& args) {
        std::vector<std::string> argv{RAKUDA_GUI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(argv);
    }
    // Creates the set through the command line tool, with the URLs passed on its standard input,
    // one to a line. It has to run before Program(), which finds the set by name.
    void MakeSet(const std::string& name, const fs::path& folder, const std::string& urls) {
        auto r =
            testing_support::RunCli({"sets", "new", name, "-o", folder.string(), "-i", "-"}, urls);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    // Members are built in this order and destroyed in reverse, so the temporary home is in place
    // before the test body starts any process and outlasts everything declared after it.
    testing_support::TempHome home;
    // No display: the program must find its way to the offscreen platform by itself.
    testing_support::ScopedEnv no_display{"DISPLAY", ""};
    testing_support::ScopedEnv no_wayland{"WAYLAND_DISPLAY", ""};
    testing_support::ScopedEnv no_platform{"QT_QPA_PLATFORM", ""};
    TempDir root, save1, save2;
};

TEST_F(AutomaticRun, DialsBeforeTheSetAndHangsUpAfter) {
    testing_support::NginxPeer web(root.path());
    WriteFile(root.path() / "one.txt", "1");
    MakeSet("First", save1.path(), web.http_url() + "/one.txt\n");
    {
        platform::Error error;
        auto store = platform::Registry::OpenDefault(&error);
        ASSERT_TRUE(store) << error.detail;
        ASSERT_TRUE(store->SetString(platform::Hive::CurrentUser, AppSectionKey("Settings"),
                                     "RasDefaultEntry", "Mobile"));
    }
    testing_support::NmPeer nm(R"({"entries": [["Mobile", "gsm"]]})");

    // The dialling is asked for by the switch on the command line, while the entry to dial comes
    // from the stored setting written above.
    auto r = Program({"First", "/AD"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(save1.path() / "one.txt"), "1");
    // Exactly one connection and one disconnection: the run must neither dial twice nor leave the
    // line open.
    EXPECT_EQ(nm.Calls("ActivateConnection"), 1);
    EXPECT_EQ(nm.Calls("DeactivateConnection"), 1);
}

// A line left up costs the user: the exit status says the hang-up failed, and the reason
// goes to standard error and the log.
TEST_F(AutomaticRun, ALineThatCannotBeHungUpGivesANonZeroExit) {
    testing_support::NginxPeer web(root.path());
    WriteFile(root.path() / "one.txt", "1");
    MakeSet("First", save1.path(), web.http_url() + "/one.txt\n");
    testing_support::NmPeer nm(R"({"entries": [["Mobile", "gsm"]], "hangup": "refuse"})");

    auto r = Program({"First", "/AD:Mobile"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(ReadFile(save1.path() / "one.txt"), "1");
    EXPECT_EQ(nm.Calls("DeactivateConnection"), 1);
    EXPECT_NE(
        r.err.find("Mobileへの接続を切るきることが出来ませんでした\n自動切断処理を中断します"),
        std::string::npos)
        << r.err;
    const std::string log = ReadFile(save1.path() / LogFiles(save1.path()).at(0));
    EXPECT_NE(log.find("ダイアル接続の切断に失敗しました (Mobileへの接続を切るきることが出来ま"
                       "せんでした: NetworkManagerが要求を受け付けませんでした)"),
              std::string::npos)
        << log;
}

TEST_F(AutomaticRun, RunsTwoSetsUnattendedAndCloses) {
    testing_support::NginxPeer web(root.path());
    WriteFile(root.path() / "one.txt", "1");
    WriteFile(root.path() / "two.txt", "22");
    WriteFile(root.path() / "three.txt", "333");
    MakeSet("First", save1.path(), web.http_url() + "/one.txt\n" + web.http_url() + "/two.txt\n");
    MakeSet("Second", save2.path(), web.http_url() + "/three.txt\n");

    // Both sets run in one process, one exit code covers them, and each has its own save folder
    // and its own log.
    auto r = Program({"First", "Second"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(save1.path() / "one.txt"), "1");
    EXPECT_EQ(ReadFile(save1.path() / "two.txt"), "22");
    EXPECT_EQ(ReadFile(save2.path() / "three.txt"), "333");
    EXPECT_EQ(LogFiles(save1.path()).size(), 1u);
    EXPECT_EQ(LogFiles(save2.path()).size(), 1u);
    const std::string log = ReadFile(save1.path() / LogFiles(save1.path())[0]);
    EXPECT_NE(log.find(web.http_url() + "/two.txt"), std::string::npos) << log;
    // One 0 for each URL: the ticks are cleared in the stored set as well, so a later run of the
    // same set does not fetch the files again.
    EXPECT_EQ(StoredTicks("First"), (std::vector<int>{0, 0}));
    EXPECT_EQ(StoredTicks("Second"), (std::vector<int>{0}));
    // The command line's rename policy is for this run only.
    platform::Error error;
    auto store = platform::Registry::OpenDefault(&error);
    ASSERT_TRUE(store) << error.detail;
    // A value that was never stored reads as the default 0 and passes too; only a stored 3 fails.
    EXPECT_NE(
        store->GetInt(platform::Hive::CurrentUser, AppSectionKey("Settings"), "ForceOverWrite", 0),
        3);
}

TEST_F(AutomaticRun, FailuresGiveANonZeroExit) {
    testing_support::NginxPeer web(root.path());
    // The file is not created under root, so the server has nothing to send for this URL.
    MakeSet("Broken", save1.path(), web.http_url() + "/missing.txt\n");
    // The two names fail at different points, the first because there is no such set to run and
    // the second in its download, and both must give the same exit code.
    for (const char* set : {"NoSuchSet", "Broken"}) {
        auto r = Program({set});
        EXPECT_EQ(r.exit_code, 1) << set << r.err;
    }
    // A failed download keeps its tick, so the next run of the set tries it again.
    EXPECT_EQ(StoredTicks("Broken"), (std::vector<int>{1}));
}

// The help and the version need no display; without one, a start that neither queues a set
// nor hands its URLs over says that the window needs a display instead of waiting unseen.
TEST_F(AutomaticRun, HelpVersionAndAStartWithoutADisplay) {
    auto r = Program({"--help"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("使い方: rakuda\n")) << r.out;
    EXPECT_NE(r.out.find("/HT:分"), std::string::npos) << r.out;
    r = Program({"--version"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "rakuda " RAKUDA_VERSION_TEXT "\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"/AD", "/HT:5"}}) {
        r = Program(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("ウィンドウを開けません"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("rakuda-cli"), std::string::npos) << r.err;
    }
    // URLs with no window running to take them: none could be opened to show them.
    testing_support::SessionBusPeer bus;
    testing_support::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    r = Program({"http://127.0.0.1:1/a.zip"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("ウィンドウを開けません"), std::string::npos) << r.err;
    // Not the exact word: the name of a set, which is not there.
    r = Program({"--Help"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.find("使い方"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("ウィンドウを開けません"), std::string::npos) << r.err;
}

TEST_F(AutomaticRun, NobodyIsAskedForAPassword) {
    testing_support::FaultPeer fault(root.path());
    WriteFile(root.path() / "secret.txt", "hidden");
    MakeSet("Locked", save1.path(), fault.url() + "/auth=user:pw/secret.txt\n");
    auto r = Program({"Locked"});
    // The job is skipped, as an unattended run skips what needs a password.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(ReadFile(save1.path() / "secret.txt"), "hidden");
    // The exit code alone would look like success. The tick that stays is what shows the entry was
    // skipped and still waits to be fetched.
    EXPECT_EQ(StoredTicks("Locked"), (std::vector<int>{1}));
}

// The program as a child process that the test sends a signal to.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& args) {
        std::vector<std::string> argv{RAKUDA_GUI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string errors = errors_path();
        pid_ = fork();
        if (pid_ != 0) return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        std::vector<char*> pointers;
        for (auto& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    ~RunningProgram() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void Signal(int number) { ASSERT_EQ(kill(pid_, number), 0); }
    // The exit code; -1 when the program died of a signal or had not ended within `limit`.
    int Wait(std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        bool ended = false;
        (void)PumpUntil([&] {
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            return ended || std::chrono::steady_clock::now() > deadline;
        });
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What the program wrote to standard error: the texts nobody was there to read.
    std::string errors() const { return ReadFile(errors_path()); }

private:
    fs::path errors_path() const { return dir_.path() / "stderr"; }

    TempDir dir_;
    pid_t pid_ = -1;
};

// A logout, `systemctl --user stop` or a closed terminal during an unattended run: the run
// stops as by "中断(&B)", its log is saved and the ticks go back into the set; the exit
// says that the set did not end cleanly.
TEST_F(AutomaticRun, AStopSignalEndsTheRunAsTheStopButtonDoes) {
    dialog_test::App();  // for the waits
    testing_support::FaultPeer fault(root.path());
    WriteFile(root.path() / "one.txt", "1");
    WriteFile(root.path() / "slow.bin", std::string(50000, 's'));
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        TempDir folder;
        const std::string set = "Slow" + std::to_string(number);
        MakeSet(set, folder.path(),
                fault.url() + "/one.txt\n" + fault.url() + "/stall=100/slow.bin\n");
        const size_t asked_before = fault.Requests().size();
        RunningProgram program({set});
        ASSERT_TRUE(PumpUntil([&] { return fault.Requests().size() >= asked_before + 2; }));
        program.Signal(number);
        EXPECT_EQ(program.Wait(), 1);
        EXPECT_EQ(ReadFile(folder.path() / "one.txt"), "1");
        EXPECT_EQ(StoredTicks(set), (std::vector<int>{0, 1}));
        const std::vector<std::string> logs = LogFiles(folder.path());
        ASSERT_EQ(logs.size(), 1u);
        const std::string log = ReadFile(folder.path() / logs[0]);
        EXPECT_NE(log.find(fault.url() + "/stall=100/slow.bin"), std::string::npos) << log;
    }
}

// Told to end while the dial before an unattended run waits (for an activation left
// pending, or before a redial of a busy line), the program drops the attempt it started
// and ends at once, long before the dial's own bound; no set runs.
TEST_F(AutomaticRun, AStopSignalEndsAWaitingDialAtOnce) {
    dialog_test::App();  // for the waits
    testing_support::NginxPeer web(root.path());
    WriteFile(root.path() / "one.txt", "1");
    struct Case {
        int signal;
        std::string scenario;
        const char* seen;  // what the mock has done when the signal goes
        int hang_ups;      // a busy attempt is gone by itself
    } cases[] = {
        {SIGTERM, "hold", "ActivateConnection", 1},
        {SIGINT, "hold", "ActivateConnection", 1},
        {SIGTERM, "busy", "AttemptFailed", 0},
    };
    for (const Case& c : cases) {
        const std::string first = c.scenario + std::to_string(c.signal), second = first + "-2";
        SCOPED_TRACE(first);
        TempDir first_folder, second_folder;
        MakeSet(first, first_folder.path(), web.http_url() + "/one.txt\n");
        MakeSet(second, second_folder.path(), web.http_url() + "/one.txt\n");
        testing_support::NmPeer nm(R"({"entries": [["Mobile", "gsm"]], "scenario": ")" +
                                   c.scenario + "\"}");
        RunningProgram program({first, second, "/AD:Mobile"});
        ASSERT_TRUE(PumpUntil([&] { return nm.Calls(c.seen) >= 1; }));
        program.Signal(c.signal);
        // Well within the dial's bound of 120 s; a signal left unseen in the redial wait
        // shows as a second activation after its 5 s. The margin is for a loaded machine.
        EXPECT_EQ(program.Wait(std::chrono::seconds(20)), 1) << program.errors();
        EXPECT_EQ(nm.Calls("ActivateConnection"), 1);
        EXPECT_EQ(nm.Calls("DeactivateConnection"), c.hang_ups);
        EXPECT_FALSE(fs::exists(first_folder.path() / "one.txt"));
        EXPECT_EQ(StoredTicks(first), std::vector<int>{1});
        const std::vector<std::string> logs = LogFiles(first_folder.path());
        ASSERT_EQ(logs.size(), 1u);
        const std::string log = ReadFile(first_folder.path() / logs[0]);
        EXPECT_NE(log.find("ﾀﾞｲｱﾙｱｯﾌﾟ接続が正常に終了しませんでした (ダイアルを中止しました)"),
                  std::string::npos)
            << log;
        EXPECT_EQ(LogFiles(second_folder.path()), std::vector<std::string>{});
    }
}

// The same program started without reserve sets: the window, nobody at it (offscreen).
using WindowProcess = AutomaticRun;

// Without a run the program ends as after its Close button, without the question nobody
// would answer here: the settings are saved (the window's placement among them), exit 0.
TEST_F(WindowProcess, AStopSignalClosesTheIdleWindowUnasked) {
    dialog_test::App();  // for the waits
    const fs::path store_file = home.config() / "rakuda" / "registry.sqlite";
    for (int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        fs::remove(store_file);
        RunningProgram program({});
        // The program watches for the signals before it opens its store.
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(store_file); }));
        program.Signal(number);
        EXPECT_EQ(program.Wait(), 0);
        EXPECT_EQ(program.errors().find("ラクダを終了します"), std::string::npos)
            << program.errors();
        platform::Error error;
        auto store = platform::Registry::OpenDefault(&error);
        ASSERT_TRUE(store) << error.detail;
        EXPECT_NE(store->GetInt(platform::Hive::CurrentUser, AppSectionKey("Settings"),
                                "FrameRight", INT32_MIN),
                  INT32_MIN);
    }
}

}  // namespace

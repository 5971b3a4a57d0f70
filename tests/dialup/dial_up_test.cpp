// The dial-up procedures against NetworkManager's mock on a private bus.
#include "dialup/dial_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialup/headless_user.h"
#include "strings/string_table.h"
#include "tests/support/peers.h"

using dialup::Answer;
using dialup::Buttons;
using dialup::CDialUp;
using dialup::CRasApiDLL;
using testing_support::NmPeer;

namespace {

// Answers from a script and records what it was shown; the status window cancels when it
// shows cancel_at, and hands every text it shows to on_shown.
class ScriptedUser : public dialup::DialUser {
public:
    explicit ScriptedUser(CRasApiDLL& ras) : ras_(ras) {}

    // The flag is dropped; tests see the text only.
    void Tell(const std::string& text, bool) override { told.push_back(text); }
    Answer AskYesNo(const std::string& text) override {
        asked.push_back(text);
        return Next();
    }
    Answer Countdown(const std::string& text, Buttons buttons, int seconds) override {
        asked.push_back(text);
        countdowns.push_back({buttons, seconds});
        return Next();
    }
    std::unique_ptr<dialup::DialStatus> OpenStatus(const std::string& entry) override {
        opened.push_back(entry);
        // The window keeps a reference to this user and writes into its lists, so it must not
        // outlive the user.
        return std::make_unique<Status>(*this);
    }
    // No real waiting: the mock's steps come within the short pump.
    void Wait(int milliseconds) override {
        // The requested time is recorded before it is shortened. A redial pause therefore counts
        // as 5000 in waits while the pump is given 100 ms at most.
        waits.push_back(milliseconds);
        ras_.Pump(std::min(milliseconds, 100));
    }

    std::deque<Answer> answers;  // Yes when it runs dry, as a countdown that runs out
    std::string cancel_at;
    std::function<void(const std::string&)> on_shown;
    std::vector<std::string> told, asked, shown, opened;
    std::vector<std::pair<Buttons, int>> countdowns;
    std::vector<int> waits;

private:
    class Status : public dialup::DialStatusState {
    public:
        explicit Status(ScriptedUser& user) : user_(user) {}
        void SetText(const std::string& text) override {
            // The base class gets the text first, then it is recorded, and only then do the cancel
            // and the hook act. A hook that stops the mock thus finds the text already in shown.
            DialStatusState::SetText(text);
            user_.shown.push_back(text);
            if (text == user_.cancel_at) Cancel();
            if (user_.on_shown) user_.on_shown(text);
        }

    private:
        ScriptedUser& user_;
    };

    Answer Next() {
        // Answers are used up from the front, one for each question, whether AskYesNo or Countdown
        // asked it.
        if (answers.empty()) return Answer::Yes;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    CRasApiDLL& ras_;
};

// The binding and the procedures over one mock.
class DialUpTest : public ::testing::Test {
protected:
    // A new mock on a new bus; the cases of a table each start one.
    void Start(const std::string& parameters, bool network_manager = true) {
        // The binding lets go of the old bus before its mock is destroyed, and loads again only
        // once the new one exists. Apart from RasAvailable and RasDefaultEntry nothing is reset:
        // AutoRunMode, RasDialTimeout and the lists of the user carry over from one case to the
        // next, so the tests set or clear what they check.
        ras.Unload();
        peer.reset();
        peer = std::make_unique<NmPeer>(parameters, network_manager);
        state.RasAvailable = ras.Load() == 1;
        settings.RasDefaultEntry = "Mobile";
    }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count(user.shown.begin(), user.shown.end(), text));
    }

    // The order of the members matters. user and dial are built on ras and so come after it;
    // destruction runs backwards, which takes dial, user and ras down while the mock in peer still
    // exists.
    std::unique_ptr<NmPeer> peer;
    CRasApiDLL ras;
    settings::AppSettings settings{};
    settings::AppRunState state;
    ScriptedUser user{ras};
    CDialUp dial{ras, settings, state, user};
};

constexpr char kMobile[] = R"([["Mobile", "gsm"]])";

// Builds the mock's JSON parameters. `more` is pasted in behind the entries and has to bring its
// own leading comma: kMobile with `, "scenario": "busy"` gives {"entries": [["Mobile", "gsm"]],
// "scenario": "busy"}.
std::string Entries(const std::string& entries, const std::string& more = "") {
    return R"({"entries": )" + entries + more + "}";
}

TEST_F(DialUpTest, PhoneBookHoldsSwitchedProfilesOnly) {
    Start(Entries(R"([["Mobile", "gsm"], ["Office LAN", "802-3-ethernet"],
                      ["Cafe", "802-11-wireless"], ["Fibre", "pppoe"], ["Work", "vpn"],
                      ["Phone", "bluetooth", {"bluetooth": {"type": "dun"}}],
                      ["Tether", "bluetooth", {"bluetooth": {"type": "panu"}}],
                      ["Tunnel", "wireguard"], ["Line", "adsl"], ["Old modem", "cdma"]])"));
    ASSERT_TRUE(state.RasAvailable);
    // Seven of the ten profiles remain, in the order given. Ethernet, wireless and the "panu"
    // Bluetooth profile are left out; for Bluetooth the type inside the profile decides, since
    // "dun" stays.
    EXPECT_EQ(dial.EntryNames(), (std::vector<std::string>{"Mobile", "Fibre", "Work", "Phone",
                                                           "Tunnel", "Line", "Old modem"}));
}

TEST_F(DialUpTest, DialGoesThroughTheStatesToConnected) {
    Start(Entries(kMobile));
    ASSERT_EQ(dial.IsConnected(), 0);
    // An empty name dials settings.RasDefaultEntry, which Start set to "Mobile".
    EXPECT_EQ(dial.DialConnection("", false), 1);
    EXPECT_EQ(user.opened, std::vector<std::string>{"Mobile"});
    // The whole list is compared, so a state that is skipped, repeated or out of order fails.
    EXPECT_EQ(user.shown,
              (std::vector<std::string>{"ポートを開いています...", "デバイスを接続しています...",
                                        "ユーザー名とパスワードを検証中...",
                                        "ﾈｯﾄﾜｰｸにｺﾝﾋﾟｭｰﾀｰを登録中...", "接続完了"}));
    EXPECT_TRUE(user.told.empty());
    EXPECT_EQ(dial.IsConnected(), 1);
    EXPECT_TRUE(
        std::all_of(user.waits.begin(), user.waits.end(), [](int ms) { return ms == 100; }));
}

TEST_F(DialUpTest, BusyLineIsRedialledThreeTimesThenGivenUp) {
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic" : "by hand");
        Start(Entries(kMobile, R"(, "scenario": "busy")"));
        state.AutoRunMode = automatic;
        user.shown.clear();
        user.waits.clear();
        EXPECT_EQ(dial.DialConnection("Mobile", false), 0);
        // One first attempt and three redials make four calls. The busy text appears after each of
        // the four, the redial text and the pause of 5000 ms only between them, so three times.
        // The mode makes no difference.
        EXPECT_EQ(peer->Calls("ActivateConnection"), 4);
        EXPECT_EQ(Count("リダイアルします"), 3);
        EXPECT_EQ(Count("回線が話し中です"), 4);
        EXPECT_EQ(std::count(user.waits.begin(), user.waits.end(), 5000), 3);
        EXPECT_TRUE(user.told.empty());
        // NetworkManager drops the failed attempt a moment after the device failed.
        for (int polls = 0; polls < 50 && dial.IsConnected() == 1; ++polls) ras.Pump(100);
        EXPECT_EQ(dial.IsConnected(), 0);
    }
}

// Failure text of a dial whose attempt could not be dropped: the entry, what went wrong, then the
// reason after the colon. It is compared whole, character by character.
constexpr char kCannotHangUpMobile[] =
    "Mobileへの接続を切るきることが出来ませんでした: NetworkManagerが要求を受け付けませんでした";

TEST_F(DialUpTest, CancelInTheStatusWindowEndsTheDialAndDropsTheAttempt) {
    struct Case {
        const char* hangup;
        std::string failure;
        bool told;  // a line that stays up is told even after a cancel
    };
    for (const Case& c :
         {Case{"ok", "ダイアルを中止しました", false}, Case{"refuse", kCannotHangUpMobile, true}}) {
        SCOPED_TRACE(c.hangup);
        Start(Entries(kMobile,
                      R"(, "scenario": "hold", "hangup": ")" + std::string(c.hangup) + "\""));
        user.told.clear();
        // This is the first text a dial shows, so the cancel comes while the attempt is just
        // starting; "hold" keeps the mock from completing it.
        user.cancel_at = "ポートを開いています...";
        EXPECT_EQ(dial.DialConnection("Mobile", false), 0);
        EXPECT_EQ(peer->Calls("DeactivateConnection"), 1);
        // When the hang-up is refused, its failure takes the place of the cancel text, because the
        // line may still be up.
        EXPECT_EQ(dial.failure().detail, c.failure);
        EXPECT_EQ(user.told,
                  c.told ? std::vector<std::string>{c.failure} : std::vector<std::string>{});
    }
}

TEST_F(DialUpTest, DialFailuresSayWhatNetworkManagerSaid) {
    struct Case {
        std::string more;  // of the mock's parameters
        const char* entry;
        const char* failure;
        int number;  // the dial-up API's error, kept with the text
        bool told;   // a busy line is given up quietly
    };
    // Each mock reason is tied to one text and one error number. The last case needs no scenario:
    // the entry is missing from the phone book.
    const Case cases[] = {
        {R"(, "scenario": "fail", "reason": 24)", "Mobile", "ダイヤルトーンがありません",
         dialup::kErrorNoDialTone, true},
        {R"(, "scenario": "fail", "reason": 25)", "Mobile", "キャリアが検出されません",
         dialup::kErrorNoCarrier, true},
        {R"(, "scenario": "fail", "reason": 26)", "Mobile", "相手が応答しません",
         dialup::kErrorNoAnswer, true},
        {R"(, "scenario": "fail", "reason": 7)", "Mobile",
         "ユーザー名またはパスワードが正しくありません", dialup::kErrorAuthentication, true},
        {R"(, "scenario": "busy")", "Mobile", "回線が話し中です", dialup::kErrorLineBusy, false},
        {"", "Nowhere", "指定された接続先が見つかりません", dialup::kErrorCannotFindEntry, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        Start(Entries(kMobile, c.more));
        user.told.clear();
        EXPECT_EQ(dial.DialConnection(c.entry, false), 0);
        EXPECT_EQ(dial.failure().detail, c.failure);
        // The code is the same for all these failures; only the system number and the text tell
        // them apart.
        EXPECT_EQ(dial.failure().code, platform::ErrorCode::DialUp);
        EXPECT_EQ(dial.failure().system, c.number);
        EXPECT_EQ(user.told,
                  c.told ? std::vector<std::string>{c.failure} : std::vector<std::string>{});
    }
    // The same dial object has just failed on "Nowhere", so this shows that a successful dial
    // clears the failure of the one before.
    Start(Entries(kMobile));
    EXPECT_EQ(dial.DialConnection("Mobile", false), 1);
    EXPECT_EQ(dial.failure().code, platform::ErrorCode::None);
    EXPECT_EQ(dial.failure().detail, "");
}

TEST_F(DialUpTest, DialThatNeverConnectsIsDroppedAfterItsBound) {
    struct Case {
        const char* hangup;
        std::string failure;
    };
    for (const Case& c :
         {Case{"ok", "1秒たっても接続できませんでした"}, Case{"refuse", kCannotHangUpMobile}}) {
        SCOPED_TRACE(c.hangup);
        Start(Entries(kMobile,
                      R"(, "scenario": "hold", "hangup": ")" + std::string(c.hangup) + "\""));
        // dial was built before this value is set, so the bound has to be read when dialling. One
        // second keeps the test short.
        settings.RasDialTimeout = 1;
        user.told.clear();
        user.waits.clear();
        EXPECT_EQ(dial.DialConnection("Mobile", false), 0);
        EXPECT_EQ(dial.failure().detail, c.failure);
        EXPECT_EQ(user.told, std::vector<std::string>{c.failure});
        EXPECT_EQ(peer->Calls("DeactivateConnection"), 1);
        // The bound is counted in the status window's polls: one second is ten of them;
        // a dropped attempt is then polled until it is gone.
        EXPECT_TRUE(
            std::all_of(user.waits.begin(), user.waits.end(), [](int ms) { return ms == 100; }));
        // A refused attempt is not polled afterwards, which leaves exactly the ten waits of the
        // bound. An accepted hang-up adds at least one more.
        if (c.failure == kCannotHangUpMobile) {
            EXPECT_EQ(user.waits.size(), 10U);
        } else {
            EXPECT_GT(user.waits.size(), 10U);
        }
    }
}

TEST_F(DialUpTest, InterruptCancelsTheDialButNotTheHangUpAfterIt) {
    Start(Entries(kMobile, R"(, "scenario": "hold")"));
    std::atomic<bool> interrupt{false};
    std::vector<std::string> reported;
    // The callback and the pointer both refer to locals of this test, which are declared first and
    // so outlive the user.
    dialup::HeadlessDialUser headless(
        ras,
        [&](const std::string& text) {
            reported.push_back(text);
            // Raised from inside the report of the first state, when the attempt has already been
            // requested; hence one activation and one deactivation below.
            if (text == "ポートを開いています...") interrupt = true;
        },
        &interrupt);
    // Shares ras, settings and state with the fixture's dial, so a later Start moves this one to
    // the new mock as well.
    CDialUp unattended(ras, settings, state, headless);
    state.AutoRunMode = true;
    EXPECT_EQ(unattended.DialConnection("Mobile", true), 0);
    EXPECT_EQ(unattended.failure().detail, "ダイアルを中止しました");
    // An interrupt has a code of its own, unlike the DialUp code of a dial that failed.
    EXPECT_EQ(unattended.failure().code, platform::ErrorCode::Cancelled);
    EXPECT_EQ(peer->Calls("ActivateConnection"), 1);
    EXPECT_EQ(peer->Calls("DeactivateConnection"), 1);

    // The line of an interrupted run is still taken down, and seen to go.
    Start(Entries(kMobile, R"(, "active": ["Mobile"])"));
    // interrupt is still true here, and must not keep the hang-up from running to its end.
    EXPECT_EQ(unattended.HangUpConnections(true), 1);
    EXPECT_EQ(unattended.IsConnected(), 0);
    EXPECT_EQ(reported.back(), "Mobileへの接続を切断します");
}

TEST_F(DialUpTest, NetworkManagerLeavingTheBusIsSaid) {
    const std::string gone = "NetworkManagerが応答しません";
    Start(Entries(kMobile, R"(, "scenario": "hold")"));
    // Takes the service away in the middle of a held dial, after the window has opened.
    user.on_shown = [this](const std::string& text) {
        if (text == "ポートを開いています...") peer->StopNetworkManager();
    };
    EXPECT_EQ(dial.DialConnection("Mobile", false), 0);
    EXPECT_EQ(dial.failure().detail, gone);
    EXPECT_EQ(dial.failure().system, dialup::kErrorNotAnswering);
    EXPECT_EQ(user.told, std::vector<std::string>{gone});

    // Gone just before the hang-up: whether libnm has seen it go yet, or the hang-up's call
    // finds nobody there, the failure says so.
    Start(Entries(kMobile, R"(, "active": ["Mobile"])"));
    // Nothing is pumped between the stop and the hang-up, so the binding may or may not know yet;
    // the text before the reason can differ.
    peer->StopNetworkManager();
    EXPECT_EQ(dial.HangUpConnections(true), 0);
    const std::string& failure = dial.failure().detail;
    // Compares the ending only. std::min keeps the start position from wrapping below zero when
    // the failure is shorter than the expected text; such a failure is compared whole and does not
    // match.
    EXPECT_EQ(failure.substr(failure.size() - std::min(failure.size(), gone.size())), gone)
        << failure;

    // Gone, and libnm has seen it go.
    Start(Entries(kMobile, R"(, "active": ["Mobile"])"));
    user.asked.clear();
    peer->StopNetworkManager();
    // Pumps until the binding stops reporting itself complete, for at most 100 rounds. The hang-up
    // then gives its one abort message without first asking whether to disconnect.
    for (int polls = 0; polls < 100 && ras.IsComplete() == 1; ++polls) ras.Pump(100);
    EXPECT_EQ(dial.HangUpConnections(true), 0);
    EXPECT_EQ(user.asked,
              std::vector<std::string>{"NetworkManagerが応答しません\n自動切断処理を中断します"});
}

TEST_F(DialUpTest, ConfirmationDecidesWhetherToDial) {
    struct Case {
        Answer answer;
        int result;
        int dials;
    };
    for (const Case& c :
         {Case{Answer::No, 1, 0}, Case{Answer::Cancel, 0, 0}, Case{Answer::Yes, 1, 1}}) {
        Start(Entries(kMobile));
        user.asked.clear();
        user.countdowns.clear();
        user.answers = {c.answer};
        // No gives 1 without dialling and Cancel gives 0 without dialling, so a result of 1 does
        // not by itself mean that a line is up.
        EXPECT_EQ(dial.DialConnection("", true), c.result);
        EXPECT_EQ(peer->Calls("ActivateConnection"), c.dials);
        EXPECT_EQ(user.asked, std::vector<std::string>{"Mobileへ接続します"});
        EXPECT_EQ(user.countdowns.front(), std::make_pair(Buttons::YesNoCancel, 10));
    }
}

TEST_F(DialUpTest, UnknownEntryIsReportedOutsideAutomaticMode) {
    for (bool automatic : {false, true}) {
        Start(Entries(kMobile));
        // The mode changes only whether the failure is told; the result is 0 either way. Start
        // leaves the flag alone, so each round sets it.
        state.AutoRunMode = automatic;
        user.told.clear();
        EXPECT_EQ(dial.DialConnection("Nowhere", false), 0);
        EXPECT_EQ(user.told, automatic
                                 ? std::vector<std::string>{}
                                 : std::vector<std::string>{"指定された接続先が見つかりません"});
    }
}

TEST_F(DialUpTest, HangUpFollowsTheAnswer) {
    struct Case {
        bool automatic;
        Answer answer;
        bool still_up;
    };
    // A countdown that runs out answers Yes.
    for (const Case& c : {Case{true, Answer::Yes, false}, Case{true, Answer::No, true},
                          Case{false, Answer::Yes, false}, Case{false, Answer::No, true}}) {
        Start(Entries(kMobile, R"(, "active": ["Mobile"])"));
        user.asked.clear();
        user.countdowns.clear();
        user.answers = {c.answer};
        // Answering No also gives 1: the result says that nothing failed, not that the line is
        // down.
        EXPECT_EQ(dial.HangUpConnections(c.automatic), 1);
        EXPECT_EQ(user.asked, std::vector<std::string>{"Mobileへの接続を切断します"});
        // Both ways of asking land in asked, but only Countdown fills countdowns. An automatic
        // hang-up is thus seen to use the countdown, one by hand the plain question.
        EXPECT_EQ(user.countdowns.size(), c.automatic ? 1U : 0U);
        EXPECT_EQ(dial.IsConnected(), c.still_up ? 1 : 0);
        EXPECT_TRUE(user.told.empty());
    }
}

TEST_F(DialUpTest, RefusedHangUpIsReportedWithTheEntry) {
    Start(Entries(kMobile, R"(, "active": ["Mobile"], "hangup": "refuse")"));
    EXPECT_EQ(dial.HangUpConnections(true), 0);
    // The first question is the usual confirmation, which the empty script answers with Yes; the
    // second reports the refusal.
    ASSERT_EQ(user.asked.size(), 2U);
    EXPECT_EQ(user.asked[1],
              "Mobileへの接続を切るきることが出来ませんでした\n自動切断処理を中断します");
    // In automatic mode the report is a countdown of ten seconds with only an Ok button, so it can
    // end without anyone there.
    EXPECT_EQ(user.countdowns[1], std::make_pair(Buttons::Ok, 10));
}

TEST_F(DialUpTest, ConnectMenuListsAtMostTenEntries) {
    std::string entries = "[";
    for (int i = 1; i <= 12; ++i) {
        // Entries after the first bring their own comma: i = 1 adds ["E1", "gsm"], i = 2 adds ,
        // ["E2", "gsm"].
        entries += std::string(i > 1 ? ", " : "") + R"(["E)" + std::to_string(i) + R"(", "gsm"])";
    }
    Start(Entries(entries + "]"));
    const dialup::ConnectMenu menu = dial.BuildConnectMenu();
    ASSERT_TRUE(menu.built);
    ASSERT_EQ(menu.items.size(), 10U);
    EXPECT_EQ(menu.items.front(), "&1:E1");
    // The number in the label is the position in the list, and E11 and E12 are left out.
    EXPECT_EQ(menu.items.back(), "&10:E10");
    EXPECT_TRUE(state.ConnectMenuBuilt);
}

TEST_F(DialUpTest, MenusFollowTheLine) {
    for (bool up : {false, true}) {
        Start(Entries(kMobile, up ? R"(, "active": ["Mobile"])" : ""));
        const dialup::MenuStates states = dial.MenuStatesNow();
        EXPECT_EQ(states.hang_up, up);
        EXPECT_EQ(states.connected, up);
        // The items for connecting are the reverse of hang_up, and BuildConnectMenu refuses to
        // build in the same state in which build_menu is false.
        EXPECT_EQ(states.connect_items, !up);
        EXPECT_EQ(states.build_menu, !up);
        EXPECT_EQ(dial.BuildConnectMenu().built, !up);
    }
}

TEST_F(DialUpTest, ConnectCommandDialsTheItemsEntryUnlessALineIsUp) {
    Start(Entries(R"([["Mobile", "gsm"], ["Fibre", "pppoe"]])", R"(, "active": ["Mobile"])"));
    // Any line that is up blocks the command, even one of another entry; the message names the
    // connected entry, not the chosen one.
    dial.ConnectCommand("&2:Fibre");
    EXPECT_EQ(user.told, std::vector<std::string>{"既に Mobile に接続されています"});
    EXPECT_EQ(peer->Calls("ActivateConnection"), 0);

    Start(Entries(R"([["Mobile", "gsm"], ["Fibre", "pppoe"]])"));
    // The entry is what follows the colon, so a text without one names nothing to dial.
    dial.ConnectCommand("no colon");
    EXPECT_EQ(peer->Calls("ActivateConnection"), 0);
    dial.ConnectCommand("&2:Fibre");
    // opened is not cleared in this test, so a single "Fibre" also shows that the two earlier
    // commands opened no status window.
    EXPECT_EQ(user.opened, std::vector<std::string>{"Fibre"});
    EXPECT_EQ(dial.IsConnected(), 1);
}

TEST_F(DialUpTest, WithoutNetworkManagerNothingIsDialledOrHungUp) {
    Start("{}", false);
    EXPECT_FALSE(state.RasAvailable);
    // IsConnected gives 1 here although there is no line, so its 1 has to be read together with
    // RasAvailable. The menu states below still offer no hang-up.
    EXPECT_EQ(dial.IsConnected(), 1);
    EXPECT_EQ(dial.HangUpConnections(true), 0);
    EXPECT_FALSE(dial.BuildConnectMenu().built);
    const dialup::MenuStates states = dial.MenuStatesNow();
    EXPECT_FALSE(states.hang_up || states.connect_items || states.build_menu);
    std::vector<std::string> entries;
    EXPECT_EQ(ras.EnumEntries(&entries), dialup::kErrorProcNotFound);
    EXPECT_EQ(CRasApiDLL::ErrorText(dialup::kErrorProcNotFound), strings::Load(3013));
}

}  // namespace

// Without libnm, or with a library that lacks libnm's functions, the binding answers as on
// a machine without dial-up networking although NetworkManager serves the bus.
TEST(RasApiLibraryTest, WithoutLibnmTheBindingAnswersAsWithoutDialUp) {
    const NmPeer peer(Entries(kMobile, R"(, "active": ["Mobile"])"));
    // A binding with the default library serves as the control: it shows that the bus works and
    // has a line up, and it supplies a real connection handle for the calls below.
    CRasApiDLL libnm;
    ASSERT_EQ(libnm.Load(), 1);
    std::vector<dialup::RasConn> up;
    ASSERT_EQ(libnm.EnumConnections(&up), 0);
    ASSERT_EQ(up.size(), 1U);

    struct Case {
        const char* library;
        int loaded;
        std::vector<std::string> told;  // by a hang-up by hand
    };
    const std::string no_functions = strings::Load(3013);
    // The first library cannot be loaded at all; the second loads but lacks the functions, so Load
    // gives 1 while IsComplete stays 0. A hang-up by hand fails in both cases, but says so only in
    // the second, where RasAvailable is true.
    for (const Case& c : {Case{"libnm-absent.so.0", 0, {}}, Case{"libc.so.6", 1, {no_functions}}}) {
        SCOPED_TRACE(c.library);
        CRasApiDLL ras(c.library);
        settings::AppSettings settings{};
        settings::AppRunState state;
        ScriptedUser user{ras};
        CDialUp dial{ras, settings, state, user};
        state.RasAvailable = ras.Load() == 1;
        // A repeated Load has to give this answer too, as the line above has already called it
        // once.
        EXPECT_EQ(ras.Load(), c.loaded);
        EXPECT_EQ(ras.IsComplete(), 0);

        std::vector<std::string> entries;
        std::vector<dialup::RasConn> connections;
        dialup::RasConnStatus status;
        dialup::RasDialParams params{"Mobile", "", ""};
        std::string connection;
        bool notified = false;
        auto notifier = [&notified](int, int) { notified = true; };
        EXPECT_EQ(ras.EnumEntries(&entries), dialup::kErrorProcNotFound);
        EXPECT_EQ(ras.EnumConnections(&connections), dialup::kErrorProcNotFound);
        // The handle belongs to a line that is really up, so the error comes from the missing
        // functions and not from a bad argument.
        EXPECT_EQ(ras.GetConnectStatus(up[0].handle, &status), dialup::kErrorProcNotFound);
        EXPECT_EQ(ras.GetEntryDialParams(&params), dialup::kErrorProcNotFound);
        EXPECT_EQ(ras.Dial(params, notifier, &connection), dialup::kErrorProcNotFound);
        EXPECT_EQ(ras.HangUp(up[0].handle), dialup::kErrorProcNotFound);
        // Gives a late notification the chance to arrive before the flag is checked.
        ras.Pump(10);
        EXPECT_FALSE(notified);
        EXPECT_EQ(CRasApiDLL::ErrorText(dialup::kErrorProcNotFound), no_functions);

        EXPECT_FALSE(dial.BuildConnectMenu().built);
        EXPECT_EQ(dial.HangUpConnections(false), 0);
        EXPECT_EQ(user.told, c.told);
    }
    // The mock lives through both cases, so this sum covers every dial and hang-up tried above:
    // none reached the bus.
    EXPECT_EQ(peer.Calls("ActivateConnection") + peer.Calls("DeactivateConnection"), 0);
    // Loading and dropping the other bindings must not disturb one that is already in use.
    EXPECT_EQ(libnm.IsComplete(), 1);
}

/*
 * Runs whole sequences of reserve sets against local test servers and checks the outcomes, the
 * fetched files, the ticks written back and the run state left behind. Sets are stored first,
 * because a run looks them up by name; their names then reach the run through the queue in the run
 * state, filled by the command line parser or by the test itself. Parser and run share the
 * settings and the run state, so a test that runs twice starts the second run from a new state. A
 * cancel flag, raised by another thread or by a status handler, stops a sequence from outside.
 */
#include "reserve/unattended_run.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/command_line.h"
#include "dialup/dial_up.h"
#include "dialup/headless_user.h"
#include "engine/session.h"
#include "platform/registry.h"
#include "reserve/reserve_list.h"
#include "tests/reserve/reserve_helpers.h"
#include "tests/support/peers.h"
#include "tests/support/test_support.h"

using app::ParseCommandLine;
using engine::CUrlInfo;
using reserve::CReserveList;
using reserve::CReserveSet;
using reserve::kAllSucceeded;
using reserve::ReserveListEdit;
using reserve::SetOutcome;
using reserve::UnattendedRun;
using settings::AppRunState;
using settings::AppSettings;
using settings::LoadSettings;

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

class UnattendedRunTest : public ::testing::Test {
protected:
    // The settings are loaded and the session is opened once per test, and the runs of that test
    // share them.
    void SetUp() override {
        platform::Error error;
        store = platform::Registry::OpenDefault(&error);
        ASSERT_TRUE(store) << error.detail;
        LoadSettings(*store, settings);
        ASSERT_TRUE(engine::inet::OpenInternetSession({}, prompter, &session, &resume_capable));
    }
    // Loads the list afresh, appends one set and saves, so repeated calls add up in the store in
    // call order. The user and password belong to the set, not to its entries.
    void AddSet(const std::string& name, std::vector<CUrlInfo> entries,
                const std::string& user = "", const std::string& password = "") {
        CReserveList list;
        // Created before the load and alive until the function returns, so it spans the whole
        // load, change and save.
        ReserveListEdit edit(list);
        ASSERT_TRUE(list.Load(*store));
        auto set = std::make_unique<CReserveSet>();
        set->identifier = list.NextFreeId();
        set->name = name;
        set->folder = (out.path() / name).string();  // no "/" at the end, created by the run
        set->user_name = user;
        set->password = password;
        for (const CUrlInfo& e : entries) set->urls.AddNew(e.check, e.url, e.note);
        list.Add(std::move(set), true);
        ASSERT_TRUE(list.Save(*store));
    }
    // The program started with these words.
    std::vector<SetOutcome> Run(const std::vector<std::string>& words,
                                const std::atomic<bool>& cancel) {
        // The parser must come first: it fills the queue and applies the switches that the run
        // then reads. The run itself is built anew for each call.
        ParseCommandLine(words, settings, app, [] { return std::vector<std::string>{}; });
        UnattendedRun run(*store, settings, app, *session, resume_capable, prompter);
        return run.Run(cancel);
    }

    // Destruction goes in reverse order, so the session goes before the prompter it was opened
    // with, and the store before its home.
    testing_support::TempHome home;
    testing_support::TempDir www, out;
    std::unique_ptr<platform::Registry> store;
    AppSettings settings;
    AppRunState app;
    ScriptedPrompter prompter;
    std::unique_ptr<engine::inet::Session> session;
    bool resume_capable = false;
    // For runs that must not be cancelled; no test sets it.
    std::atomic<bool> never{false};
};

TEST_F(UnattendedRunTest, TwoSetsRunOneAfterTheOtherAndKeepTheirTicks) {
    WriteFile(www.path() / "a.bin", std::string(300000, 'a'));
    WriteFile(www.path() / "b.bin", "bee");
    WriteFile(www.path() / "c.bin", "not asked for");
    WriteFile(www.path() / "d.bin", std::string(5000, 'd'));
    testing_support::NginxPeer web(www.path());
    testing_support::FaultPeer fault(www.path());
    const std::string base = web.http_url();
    // The server does have c.bin, so its absence from the folder later shows that the unticked
    // entry was skipped, not that its fetch failed.
    AddSet("first",
           {{1, base + "/a.bin", "A"}, {1, base + "/b.bin", ""}, {0, base + "/c.bin", ""}});
    // The set's credentials are the run's: the server asks for them.
    AddSet("second", {{1, fault.url() + "/auth=user:secret/d.bin", ""}}, "user", "secret");

    const auto outcomes = Run({"first", "second"}, never);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const SetOutcome& o : outcomes) {
        EXPECT_TRUE(o.found) << o.name;
        EXPECT_EQ(o.result, 0u) << o.name;
        EXPECT_EQ(o.result_text, kAllSucceeded) << o.name;
    }
    EXPECT_EQ(outcomes[0].name, "first");
    EXPECT_EQ(outcomes[1].name, "second");
    EXPECT_EQ(ReadFile(out.path() / "first" / "a.bin"), std::string(300000, 'a'));
    EXPECT_EQ(ReadFile(out.path() / "first" / "b.bin"), "bee");
    EXPECT_FALSE(fs::exists(out.path() / "first" / "c.bin"));
    EXPECT_EQ(ReadFile(out.path() / "second" / "d.bin"), std::string(5000, 'd'));
    EXPECT_TRUE(fs::exists(out.path() / "first" / "_Rakuda00.log"));
    EXPECT_TRUE(fs::exists(out.path() / "second" / "_Rakuda00.log"));
    // The ticks were {1, 1, 0} before the run: fetched entries lose theirs, and the entry that was
    // never ticked stays at 0.
    EXPECT_EQ(StoredTicks(*store, "first"), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(StoredTicks(*store, "second"), (std::vector<int>{0}));
    EXPECT_TRUE(app.PendingReserveSets.empty());
    EXPECT_FALSE(app.Downloading);
    // A sequence that succeeds in automatic mode puts no question to the user.
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(UnattendedRunTest, MissingSetsAtTheStartAndInTheMiddle) {
    WriteFile(www.path() / "a.bin", "a");
    testing_support::NginxPeer web(www.path());
    AddSet("only", {{1, web.http_url() + "/a.bin", ""}});
    AddSet("other", {{1, web.http_url() + "/a.bin", ""}});
    {
        const auto outcomes = Run({"nosuch", "only"}, never);
        // A missing set at the head of the queue ends the run there: "only" gets no outcome and no
        // folder, and it keeps its tick for the second run.
        ASSERT_EQ(outcomes.size(), 1u);  // the program closes at once
        EXPECT_FALSE(outcomes[0].found);
        EXPECT_EQ(outcomes[0].result_text, "予約セット[nosuch]が見つかりません");
        EXPECT_FALSE(fs::exists(out.path() / "only"));
    }
    // Drops what the first run left in the state, so that the next parse starts with an empty
    // queue.
    app = AppRunState{};
    // Once a set has run, a missing name is recorded as not found and the sequence goes on to
    // "other". Naming "only" twice makes it run twice.
    const auto outcomes = Run({"only", "nosuch", "other", "only"}, never);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].result_text, kAllSucceeded);
    EXPECT_EQ(outcomes[1].name, "nosuch");
    EXPECT_FALSE(outcomes[1].found);
    EXPECT_EQ(outcomes[2].result_text, kAllSucceeded);
    // Its entry was written back unticked: nothing left to fetch.
    EXPECT_EQ(outcomes[3].result_text, "エラーが起きました");
    EXPECT_FALSE(app.Downloading);
}

// A cancel or the time limit ends the whole sequence, not only the running set.
TEST_F(UnattendedRunTest, ACancelOrTheTimeLimitEmptiesTheQueue) {
    WriteFile(www.path() / "big.bin", std::string(100000, 'x'));
    WriteFile(www.path() / "b.bin", "b");
    testing_support::FaultPeer fault(www.path());
    AddSet("stalls", {{1, fault.url() + "/stall=1000/big.bin", ""}});
    AddSet("later", {{1, fault.url() + "/b.bin", ""}});
    // The last field is the number of requests the server may see: 1 when the cancel arrives
    // during the stalled transfer, 0 when the limit of zero minutes has passed before anything is
    // sent.
    struct Case {
        std::vector<std::string> switches;
        bool cancel;
        const char* result_text;
        size_t requests;
    } cases[] = {
        {{}, true, "キャンセルされました", 1},
        // "/AD" hangs up after the run, which makes the limit of "/HT:" apply: 0 minutes.
        {{"/AD", "/HT:0"}, false, "制限時間切れにより中断しました", 0},
    };
    for (const Case& c : cases) {
        // State and settings are both started afresh, so the switches of one case cannot carry
        // over into another.
        app = AppRunState{};
        app.RasAvailable = !c.switches.empty();
        LoadSettings(*store, settings);
        // The server is shared by the cases and its request list keeps growing, so each case
        // counts from here.
        const size_t requests_before = fault.Requests().size();
        std::atomic<bool> cancel{false};
        // The run blocks this thread, so the cancel has to come from another one. In the time
        // limit case the loop ends at once and the flag stays false.
        std::thread canceller([&] {
            // Cancel once the first set's request is on the wire (bounded wait).
            for (int i = 0; c.cancel && i < 3000 && fault.Requests().size() == requests_before;
                 ++i) {
                // 3000 rounds of 10 ms bound the wait to about 30 seconds, so a request that never
                // comes cannot hang the test.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            cancel = c.cancel;
        });
        std::vector<std::string> words = c.switches;
        words.insert(words.end(), {"stalls", "later"});
        const auto outcomes = Run(words, cancel);
        // Must come before the first ASSERT: a failed one returns from the test, and destroying a
        // thread that is still joinable terminates the program.
        canceller.join();
        ASSERT_EQ(outcomes.size(), 1u) << c.result_text;
        EXPECT_EQ(outcomes[0].name, "stalls");
        EXPECT_EQ(outcomes[0].result_text, c.result_text);
        EXPECT_TRUE(app.PendingReserveSets.empty()) << c.result_text;
        EXPECT_FALSE(app.Downloading);
        EXPECT_FALSE(fs::exists(out.path() / "later")) << c.result_text;
        EXPECT_EQ(fault.Requests().size() - requests_before, c.requests) << c.result_text;
        EXPECT_EQ(StoredTicks(*store, "stalls"), (std::vector<int>{1}));  // not fetched
    }
}

// An interrupt between two sets ends the sequence, and the line the first set dialled is
// still hung up.
TEST_F(UnattendedRunTest, AStopBetweenSetsStillHangsUp) {
    WriteFile(www.path() / "a.bin", "a");
    testing_support::NginxPeer web(www.path());
    AddSet("first", {{1, web.http_url() + "/a.bin", ""}});
    AddSet("second", {{1, web.http_url() + "/a.bin", ""}});
    // Offers a single connection, whose name is the one that "/AD:Mobile" asks for below.
    testing_support::NmPeer nm(R"({"entries": [["Mobile", "gsm"]]})");
    dialup::CRasApiDLL ras;
    app.RasAvailable = ras.Load() == 1;
    ASSERT_TRUE(app.RasAvailable);
    std::atomic<bool> cancel{false};
    // Dialling gets the same cancel flag as the run, so one stop reaches both.
    dialup::HeadlessDialUser user(ras, nullptr, &cancel);
    dialup::CDialUp dial_up(ras, settings, app, user);
    // Parsed here and not through the fixture's Run, which builds its run without a dial-up
    // object. RasAvailable is already set at this point.
    ParseCommandLine({"/AD:Mobile", "first", "second"}, settings, app,
                     [] { return std::vector<std::string>{}; });
    // The handler below combines the old flag with the new test, so a later status text cannot
    // clear a cancel once it is raised.
    UnattendedRun run(*store, settings, app, *session, resume_capable, prompter, &dial_up);
    // The first set's result is shown just before the second is loaded.
    run.SetStatusHandler(
        [&](const std::string& text) { cancel = cancel || text == kAllSucceeded; });
    const auto outcomes = run.Run(cancel);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].name, "first");
    EXPECT_FALSE(fs::exists(out.path() / "second"));
    // One activation and one deactivation: the line is dialled for the first set and hung up
    // although the sequence stopped early.
    EXPECT_EQ(nm.Calls("ActivateConnection"), 1);
    EXPECT_EQ(nm.Calls("DeactivateConnection"), 1);
    EXPECT_EQ(run.hang_up_failure().detail, "");
    EXPECT_FALSE(app.Downloading);
}

// A sequence started from the reserve list: the finished sets are deleted as the user answers.
TEST_F(UnattendedRunTest, OutsideAutomaticModeFinishedSetsMayBeDeleted) {
    WriteFile(www.path() / "a.bin", "a");
    testing_support::NginxPeer web(www.path());
    AddSet("asked in a countdown", {{1, web.http_url() + "/a.bin", ""}});
    AddSet("asked in a box", {{1, web.http_url() + "/a.bin", ""}});
    // With this value the run asks about a finished set before deleting it, once for each of the
    // two sets here.
    settings.CompleteReserveAction = 1;
    // The folders are made beforehand here, unlike in the automatic tests. The check for exactly
    // two questions leaves no room for a further one.
    fs::create_directories(out.path() / "asked in a countdown");
    fs::create_directories(out.path() / "asked in a box");
    // Filling the queue by hand, without the command line parser, is what keeps this run out of
    // automatic mode.
    app.PendingReserveSets = {"asked in a countdown", "asked in a box"};
    // The single scripted answer, No, goes to the message box of the second set, which is
    // therefore kept.
    ScriptedPrompter answers({engine::msgbox::kIdNo});  // the countdown answers Yes by itself
    UnattendedRun run(*store, settings, app, *session, resume_capable, answers);
    const auto outcomes = run.Run(never);
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1], "正常終了した予約ｾｯﾄ[asked in a box]を予約ﾘｽﾄから削除しますか");
    // Only the kept set is written back; the deleted one is gone from the store.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].name, "asked in a box");
    CReserveList list;
    ASSERT_TRUE(list.Load(*store));
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0].name, "asked in a box");
    // Keeping the set does not keep its tick: the fetched entry goes from 1 to 0.
    EXPECT_EQ(StoredTicks(*store, "asked in a box"), std::vector<int>{0});
    EXPECT_FALSE(app.Downloading);
    EXPECT_TRUE(app.PendingReserveSets.empty());
}

}  // namespace

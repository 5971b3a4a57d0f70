// Whole runs through the controller and the real workers against local servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "engine/download_controller.h"
#include "engine/download_log.h"
#include "engine/session.h"
#include "engine/text_format.h"
#include "engine/worker.h"
#include "tests/engine/controller_fakes.h"
#include "tests/support/peers.h"
#include "tests/support/test_support.h"

using engine::CDownloadInfo;
using engine::CDownloadRun;
using engine::DownloadController;
using engine::kOverwriteSkip;
using engine::kOverwriteYes;
using engine::kPolicyAsk;
using engine::kPolicyOverwrite;
using engine::kResultCancelled;
using engine::kResultNotFound;
using engine::MessageQueue;
using settings::AppRunState;
using settings::AppSettings;

namespace {

namespace fs = std::filesystem;
using namespace controller_fakes;
using namespace testing_support;

// The second term shifts the values by one every 253 bytes, so that 256-byte stretches differ:
// byte 0 is 0 and byte 256 is 1. The whole repeats after 253 * 256 = 64768 bytes, which does not
// divide 1 MiB, so a part put at a wrong MiB shows.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 253) & 0xFF);
    return bytes;
}

// Times and speeds change from run to run.
std::string Normalised(std::string log) {
    log = std::regex_replace(log, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"), "T");
    // The padded number is replaced together with its blanks, so its width does not matter.
    log = std::regex_replace(log, std::regex(R"(\[bytes\]   [ 0-9.]{7,}\[KB/sec\])"),
                             "[bytes]   S[KB/sec]");
    // Only a cell of digits and dots matches. The size cell has a slash, as in "3000/    3000",
    // and keeps its numbers for the comparison.
    return std::regex_replace(log, std::regex(R"(<td align=right> *[0-9.]+</td>)"),
                              "<td align=right>S</td>");
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Directory order is unspecified; sorted lists can be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// The web server offers the files in root and the downloads go to save. A test fills in the view's
// items and the settings, then calls Run, or Start when it has to act while workers are busy.
// Several runs in one test share the view, the queue and the run object, while each Start makes a
// new controller.
class RunEndToEnd : public ::testing::Test {
protected:
    RunEndToEnd() {
        platform::Error error;
        session_ = engine::inet::OpenCurlSession(engine::inet::AgentString(),
                                                 engine::inet::SessionOptionsFrom(settings),
                                                 nullptr, &error);
        EXPECT_TRUE(session_) << error.detail;
        view.folder = save.str();
        worker_settings.extra_header = engine::inet::ExtraHeaderLine();
        // No stagger between workers, so that runs start at once; the test of the start delay
        // passes its own entry instead.
        worker_settings.start_delay_base = worker_settings.start_delay_step = {};
    }

    // The workers of the test's own settings, or those of `entry`.
    void Start(engine::WorkerEntry entry = {}) {
        // Taken over at each start because tests change CreateHtmlLog between runs. The default
        // entry below reads worker_settings through this fixture on the worker's side, so it must
        // stay unchanged while workers run.
        worker_settings.html_log = settings.CreateHtmlLog != 0;
        if (!entry)
            entry = [this](CDownloadInfo* info) { engine::RunWorker(info, worker_settings); };
        controller = std::make_unique<DownloadController>(view, prompter, steps, app, channel,
                                                          std::move(entry), run);
        // Settings and session have to be in place before Go, which starts the workers.
        controller->SetSettings(settings);
        controller->SetSession(session_.get());
        controller->Go();
    }
    // The controller learns of the workers' progress through the queue, so a started run needs
    // this thread to pump the messages until it is done.
    void Run() {
        Start();
        PumpUntilDone(*controller, queue);
    }

    std::string Url(const std::string& name) const { return web.http_url() + "/" + name; }

    // The order of the members matters: the server takes root's path when it is built, and the
    // controller comes last so that it is destroyed first, before the session, settings and view
    // it uses.
    TempDir root, save;
    NginxPeer web{root.path()};
    FakeView view;
    FakePrompter prompter;
    FakeSteps steps;
    AppRunState app;
    std::shared_ptr<MessageQueue> channel = std::make_shared<MessageQueue>();
    MessageQueue& queue = *channel;
    std::shared_ptr<CDownloadRun> run = std::make_shared<CDownloadRun>();
    AppSettings settings;
    engine::WorkerSettings worker_settings;
    std::unique_ptr<engine::inet::Session> session_;
    std::unique_ptr<DownloadController> controller;
};

// Each side has its own queue, state, folder and run; the session, prompter, steps and worker
// settings are shared. File names carry the side's number, so a job that reached the wrong run
// would leave a file missing.
TEST_F(RunEndToEnd, TwoControllersRunSideBySideEachOnItsOwnRun) {
    struct Side {
        TempDir save;
        FakeView view;
        AppRunState app;
        std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
        std::unique_ptr<DownloadController> controller;
    } sides[2];
    for (int n = 0; n < 2; ++n) {
        Side& side = sides[n];
        side.view.folder = side.save.str();
        for (int f = 0; f < 20; ++f) {
            const std::string name = "s" + std::to_string(n) + "_" + std::to_string(f) + ".bin";
            WriteFile(root.path() / name, Pattern(3000 + static_cast<size_t>(f)));
            side.view.items.push_back({Url(name), true});
        }
        side.controller = std::make_unique<DownloadController>(
            side.view, prompter, steps, side.app, side.queue,
            [this](CDownloadInfo* info) { engine::RunWorker(info, worker_settings); },
            std::make_shared<CDownloadRun>());
        settings.DLThreadNum = 3;
        side.controller->SetSettings(settings);
        side.controller->SetSession(session_.get());
    }
    for (Side& side : sides) side.controller->Go();
    // One thread serves both queues in turn, at most 5 ms on each, so neither side waits for the
    // other to finish. The loop goes on until both runs are completed and no worker is left, as
    // the workers use objects that end with this test.
    for (bool busy = true; busy;) {
        busy = false;
        for (Side& side : sides) {
            busy = busy || !side.controller->completed() || side.controller->AnyWorkerRunning();
            side.queue->DispatchOne(side.controller->Handler(), std::chrono::milliseconds(5));
        }
    }
    for (int n = 0; n < 2; ++n) {
        for (int f = 0; f < 20; ++f) {
            const std::string name = "s" + std::to_string(n) + "_" + std::to_string(f) + ".bin";
            EXPECT_EQ(ReadFile(sides[n].save.path() / name),
                      Pattern(3000 + static_cast<size_t>(f)));
        }
        EXPECT_EQ(sides[n].view.Ticks(), std::vector<bool>(20, false));
        EXPECT_EQ(sides[n].controller->last_result(), engine::kResultOk);
    }
}

TEST_F(RunEndToEnd, ThreeWorkersFetchEveryTickedFileOnce) {
    // An empty file, a single byte, the lengths just around 2048 and one of 3 MiB.
    const size_t sizes[] = {0, 1, 2047, 2048, 2049, 3 << 20};
    for (size_t size : sizes) {
        std::string name = "f" + std::to_string(size) + ".bin";
        WriteFile(root.path() / name, Pattern(size));
        view.items.push_back({Url(name), true});
    }
    WriteFile(root.path() / "unticked.bin", "x");
    view.items.push_back({Url("unticked.bin"), false});
    view.items.push_back({Url("missing.bin"), true});
    settings.DLThreadNum = 3;
    Run();

    EXPECT_EQ(controller->worker_count(), 3);
    for (size_t size : sizes) {
        std::string name = "f" + std::to_string(size) + ".bin";
        EXPECT_EQ(ReadFile(save.path() / name), Pattern(size)) << name;
    }
    EXPECT_FALSE(fs::exists(save.path() / "unticked.bin"));
    // The ticks follow the order of the items: the six sizes first, then the unticked one and the
    // missing one.
    std::vector<bool> ticks(std::size(sizes), false);
    ticks.push_back(false);  // unticked stays so
    ticks.push_back(true);   // not found: still to fetch
    EXPECT_EQ(view.Ticks(), ticks);
    // One missing file decides the result of the whole run, although six others arrived.
    EXPECT_EQ(controller->last_result(), kResultNotFound);
    EXPECT_EQ(controller->last_result_text(), "エラーが起きました");

    const std::string log = ReadFile(controller->last_log_path());
    EXPECT_EQ(fs::path(controller->last_log_path()).filename(), "_Rakuda00.log");
    for (size_t size : sizes) {
        std::string name = "f" + std::to_string(size) + ".bin";
        std::string row = Url(name) + " -> " + name + ": ";
        size_t at = log.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        // A second search from just behind the first hit finds nothing, so no file was fetched and
        // logged twice.
        EXPECT_EQ(log.find(row, at + 1), std::string::npos) << row;
    }
}

// A single worker gives one section and a fixed order of rows. The sizes are padded to eight
// columns, hence four blanks before 3000. The 404 row has no size or speed, and in HTML its text
// spans the three columns.
TEST_F(RunEndToEnd, LogsOfARunHaveTheExpectedBytes) {
    WriteFile(root.path() / "a.bin", Pattern(3000));
    const std::string a = Url("a.bin"), gone = Url("gone.bin");
    const std::string separator = std::string(62, '-') + "\r\n";
    const std::string text = "コメント： テスト\r\n保存ディレクトリ： " + save.str() + "/\r\n\r\n" +
                             "\r\n[THREAD No.01]\r\n" + separator + "開始： T\r\n" + a +
                             " -> a.bin:     3000/    3000" + "[bytes]   S[KB/sec]\r\n" + gone +
                             " -> エラー CODE=404 [要求された URL が見つかりません。]\r\n" +
                             "終了： T\r\n" + separator +
                             "途中でURLが見つからないエラーが起きました\r\n";
    const std::string html =
        "<html><head>\r\n"
        "<META HTTP-EQUIV=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
        "<title>Rakuda Logファイル</title></head>\r\n"
        "<body bgcolor=#CCCCCC>\r\n<h3>コメント： テスト<br>\r\n"
        "保存ディレクトリ： " +
        save.str() +
        "/</h3><br>\r\n<br>\r\n"
        "\r\n<hr><b>[THREAD No.01]</b><br>\r\n"
        "開始： T<br>\r\n"
        " <table border width=\"100%\">\r\n"
        "<tr bgcolor=white><th>Source URL</th><th>Local File</th><th>Size [bytes]</th>"
        "<th>Speed [KB/sec]</th></tr>\r\n"
        "<tr bgcolor=white><td><a href=\"" +
        a + "\">" + a +
        "</a></td>"
        "<td><a href=\"a.bin\">a.bin</a></td><td align=right>    3000/    3000</td>"
        "<td align=right>S</td></tr>\r\n"
        "<tr bgcolor=white><td><a href=\"" +
        gone + "\">" + gone +
        "</a></td>"
        "<td colspan=3>エラー CODE=404 [要求された URL が見つかりません。]</td></tr>\r\n"
        "</table>\r\n終了： "
        "T<br>\r\n\r\n<b>途中でURLが見つからないエラーが起きました<br>\r\n</b><p>\r\n"
        "<hr></body></html>\n";
    struct Case {
        int html;
        const char* file_name;
        const std::string& expected;
    };
    for (const Case& c : {Case{0, "_Rakuda00.log", text}, Case{1, "_RKLog00.html", html}}) {
        SCOPED_TRACE(c.file_name);
        // The first run clears the tick of a.bin, so the items are set anew for the second.
        view.items = {{Url("a.bin"), true}, {Url("gone.bin"), true}};
        view.comment = "テスト";
        settings.CreateHtmlLog = c.html;
        settings.DLThreadNum = 1;
        // The second run finds a.bin from the first; this policy replaces it without a question.
        // Both log names end in 00, as text and HTML logs have different names in the same folder.
        settings.ForceOverWrite = kPolicyOverwrite;
        Run();
        EXPECT_EQ(Normalised(ReadFile(controller->last_log_path())), c.expected);
        EXPECT_EQ(fs::path(controller->last_log_path()).filename(), c.file_name);
    }
}

// Each section goes to a private file without a name while the run goes on: whatever way
// the run ends, neither the save folder nor the runtime folder holds anything but the
// downloads and the log, which holds exactly the joined sections.
TEST_F(RunEndToEnd, NoSectionFileOutlivesARunAStopOrAFailedLogWrite) {
    enum Ending { kRun, kStop, kFailedWrite };
    struct Case {
        Ending ending;
        int html;
    };
    TempDir runtime;
    // Set before the controller starts, so that a file left in the runtime folder shows up in this
    // otherwise empty one.
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.str());
    FaultPeer fault(root.path());
    WriteFile(root.path() / "slow.bin", Pattern(100000));
    for (const Case& c : {Case{kRun, 0}, Case{kRun, 1}, Case{kStop, 1}, Case{kFailedWrite, 0}}) {
        // The number is different in each case: 0, 1, 3 and 4. It also goes into the name of the
        // busy file, so each case asks the server for a file of its own.
        SCOPED_TRACE(c.ending * 2 + c.html);
        fs::remove_all(save.path());
        fs::create_directory(save.path());
        if (c.ending == kFailedWrite) {
            // Takes up the log names 00 to 98 with files and 99 with a directory, which cannot be
            // opened for writing, so the log has nowhere to go.
            for (int n = 0; n < 99; ++n)
                WriteFile(save.path() / engine::Printf("_Rakuda%02d.log", n), "");
            fs::create_directory(save.path() / "_Rakuda99.log");
        }
        // Listed after the names were taken up: empty in the first three cases, 100 entries in the
        // last.
        const std::vector<std::string> before = Names(save.path());
        // 400 busy answers: a section far beyond what waits in memory.
        const std::string busy = "b" + std::to_string(c.ending * 2 + c.html) + ".bin";
        WriteFile(root.path() / busy, Pattern(1000));
        view.items = {{fault.url() + "/busy=400/" + busy, true}, {Url("a-missing.bin"), true}};
        // It comes last, and there is one worker, so a stall here means that the two jobs before
        // it are finished.
        if (c.ending == kStop) view.items.push_back({fault.url() + "/stall=5000/slow.bin", true});
        settings.CreateHtmlLog = c.html;
        settings.DLThreadNum = 1;
        // More than the 400 busy answers, so the file still arrives in the end.
        settings.RetryCount = 1000;
        settings.ForceOverWrite = kPolicyOverwrite;
        prompter.boxes.clear();
        Start();
        if (c.ending == kStop) {
            ASSERT_TRUE(fault.WaitForStall());  // the busy rows are all written by then
            controller->Stop();
        }
        PumpUntilDone(*controller, queue);
        const std::string sections = controller->worker(0).log_section;
        // Makes sure that the case tests what it is meant to: the section must have outgrown
        // memory and gone to its file, or an empty runtime folder would prove nothing.
        EXPECT_GT(sections.size(), 16384u);
        EXPECT_TRUE(controller->worker(0).log_section.in_file());
        EXPECT_TRUE(fs::is_empty(runtime.path()));
        if (c.ending == kFailedWrite) {
            // A log that could not be written leaves an empty path, and the names taken up
            // beforehand are all still there.
            EXPECT_EQ(controller->last_log_path(), "");
            fs::remove(save.path() / busy);
            EXPECT_EQ(Names(save.path()), before);
            continue;
        }
        const fs::path log = controller->last_log_path();
        // The log is built again from the run and the worker's section and compared byte for byte,
        // so a section joined twice, cut short or left out would show.
        EXPECT_EQ(ReadFile(log), engine::dllog::WholeLog(*run, {&controller->worker(0)}, c.html));
        EXPECT_NE(ReadFile(log).find(sections), std::string::npos);
        fs::remove(log);
        // Only the log and the finished download are removed by hand. A part of slow.bin left by
        // the stop would make the lists differ.
        fs::remove(save.path() / busy);
        EXPECT_EQ(Names(save.path()), before);
    }
}

// The file needs a user and password that the run does not have at first. The prompter's answer
// has to reach the next connection, and it stays in the run for later jobs. The question names the
// server's realm and host.
TEST_F(RunEndToEnd, PasswordAnswerIsUsedForTheNextConnection) {
    FaultPeer fault(root.path());
    WriteFile(root.path() / "p.bin", "private");
    view.items = {{fault.url() + "/auth=rakuda:s3cret-pw/p.bin", true}};
    prompter.user = "rakuda";
    prompter.password = "s3cret-pw";
    settings.DLThreadNum = 1;
    Run();
    EXPECT_EQ(prompter.resource, "Rakuda peer (127.0.0.1)");
    EXPECT_EQ(ReadFile(save.path() / "p.bin"), "private");
    EXPECT_EQ(controller->last_result_text(), "すべて正常終了");
    std::string user, password;
    run->GetCredentials(&user, &password);
    EXPECT_EQ(user, "rakuda");
    EXPECT_EQ(password, "s3cret-pw");
    const std::string log = ReadFile(controller->last_log_path());
    // The search starts behind the URL, which itself holds the password in this test.
    EXPECT_EQ(log.find("s3cret-pw", log.find("p.bin ->")), std::string::npos);  // only in the URL
}

TEST_F(RunEndToEnd, OverwriteQuestionAnswers) {
    struct Case {
        int answer;
        std::string chosen;  // a path chosen with "いいえ(&N)"
        const char* a_after;
        const char* chosen_after;
    };
    WriteFile(root.path() / "a.bin", "new");
    // Yes without a path replaces the file, skip keeps it, and yes with another path writes there
    // and leaves the old one alone.
    const Case cases[] = {
        {kOverwriteYes, "", "new", nullptr},
        {kOverwriteSkip, "", "old", nullptr},
        {kOverwriteYes, "other.bin", "old", "new"},
    };
    for (const auto& c : cases) {
        WriteFile(save.path() / "a.bin", "old");
        // Removing a file that is not there is no error, so the first cases pass through here too.
        fs::remove(save.path() / "other.bin");
        view.items = {{Url("a.bin"), true}};
        settings.DLThreadNum = 1;
        settings.ForceOverWrite = kPolicyAsk;
        prompter.overwrite_answer = c.answer;
        prompter.overwrite_path = c.chosen.empty() ? "" : (save.path() / c.chosen).string();
        Run();
        // The question was asked with the full local path, also in the case that skips.
        EXPECT_EQ(prompter.overwrite_in.path, save.str() + "/a.bin");
        EXPECT_EQ(ReadFile(save.path() / "a.bin"), c.a_after) << c.answer << c.chosen;
        if (c.chosen_after) {
            EXPECT_EQ(ReadFile(save.path() / c.chosen), c.chosen_after);
        }
    }
}

TEST_F(RunEndToEnd, TheStartDelaySettingStaggersOrJoinsTheWorkersFirstRequests) {
    struct Case {
        int32_t start_delay;
        double least_gap;    // between two workers' first requests, as the server saw them
        double most_spread;  // from the first to the last of them
    };
    // The delays are 300, 800 and 1300 ms: gaps of 0.5 s, a spread of 1 s. Without them the
    // three start together. The bounds leave room for a busy machine's scheduling.
    const Case cases[] = {{1, 0.25, 10}, {0, 0, 0.5}};
    for (int n = 0; n < 3; ++n)
        WriteFile(root.path() / ("s" + std::to_string(n) + ".bin"), Pattern(4096));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start_delay);
        // A server for each case, so that its list of requests holds only the three of this case.
        FaultPeer fault(root.path());
        view.items.clear();
        // Each answer stalls, which keeps a worker at its first request; otherwise one worker
        // could take a second job and blur the arrival times.
        for (int n = 0; n < 3; ++n)
            view.items.push_back({fault.url() + "/stall=100/s" + std::to_string(n) + ".bin", true});
        settings.DLThreadNum = 3;
        settings.StartDelay = c.start_delay;
        // The entry made from the settings carries their start delay; the fixture's own entry has
        // none.
        Start(engine::WorkerEntryFor(settings, false));
        // One wait for each worker: after the third, all first requests have reached the server
        // and the run can be stopped.
        for (int n = 0; n < 3; ++n) ASSERT_TRUE(fault.WaitForStall());
        controller->Stop();
        PumpUntilDone(*controller, queue);
        std::vector<double> arrivals;
        for (const RecordedRequest& request : fault.Requests()) arrivals.push_back(request.time);
        ASSERT_EQ(arrivals.size(), 3u);
        // Workers may arrive in any order, and only the gaps count. With arrivals at 0.3, 0.8 and
        // 1.3 s both gaps are 0.5, twice the least allowed.
        std::sort(arrivals.begin(), arrivals.end());
        EXPECT_GE(arrivals[1] - arrivals[0], c.least_gap);
        EXPECT_GE(arrivals[2] - arrivals[1], c.least_gap);
        EXPECT_LE(arrivals[2] - arrivals[0], c.most_spread);
    }
}

TEST_F(RunEndToEnd, StopEndsABlockedTransferWithoutCuttingTheWorkerOff) {
    FaultPeer fault(root.path());
    WriteFile(root.path() / "slow.bin", Pattern(100000));
    view.items = {{fault.url() + "/stall=5000/slow.bin", true}};
    settings.DLThreadNum = 1;
    Start();
    // Wait until the transfer has started, then stop it while its read is blocked.
    while (view.status.find("KB]をダウンロード中") == std::string::npos) {
        // The view's status changes only when a message is dispatched, so waiting without pumping
        // would never end.
        queue.DispatchOne(controller->Handler(), std::chrono::milliseconds(50));
    }
    controller->Stop();
    // Checked before any further pumping: when Stop returns, the blocked worker has ended by
    // itself and its result is set.
    EXPECT_EQ(DownloadController::AbandonedStillRunning(), 0);
    EXPECT_EQ(controller->worker(0).result, kResultCancelled);
    EXPECT_EQ(controller->last_result_text(), "キャンセルされました");
    EXPECT_EQ(view.Ticks(), std::vector<bool>{true});
    EXPECT_FALSE(fs::exists(save.path() / "slow.bin"));  // resume off: the part is removed
    PumpUntilDone(*controller, queue);
    // The message box comes once, not a second time from messages that were still queued at the
    // stop.
    EXPECT_EQ(prompter.boxes, std::vector<std::string>{"キャンセルされました"});
}

TEST_F(RunEndToEnd, AStopInTheMiddleOfManyJobsUnticksOnlyWholeFiles) {
    // Workers do not wait for the display: from job 150 on each transfer stalls, so that the
    // stop surely comes in the middle of the run.
    constexpr int kJobs = 300, kStalled = 150;
    FaultPeer fault(root.path());
    for (int n = 0; n < kJobs; ++n) {
        const std::string name = "m" + std::to_string(n) + ".bin";
        WriteFile(root.path() / name, Pattern(4000 + static_cast<size_t>(n)));
        // The sizes go from 4000 to 4299, one for each job, so content written under another job's
        // name would fail the comparison.
        view.items.push_back({n < kStalled ? Url(name) : fault.url() + "/stall=100/" + name, true});
    }
    settings.DLThreadNum = 3;
    Start();
    // One dispatch may show several jobs' starts: the count may pass 100 between two looks.
    auto started = [&] { return view.count.empty() ? 0 : std::stoi(view.count); };
    // A run that completes early also ends the loop, so a failure shows in the checks below
    // instead of hanging here.
    while (started() < 100 && !controller->completed()) {
        queue.DispatchOne(controller->Handler(), std::chrono::milliseconds(50));
    }
    controller->Stop();
    PumpUntilDone(*controller, queue);
    // A file counts as fetched (its tick cleared) only when it is whole.
    const std::vector<bool> ticks = view.Ticks();
    int fetched = 0;
    for (int n = 0; n < kJobs; ++n) {
        // A job that still has its tick may have been cut short or never started; nothing is asked
        // of its file.
        if (ticks[static_cast<size_t>(n)]) continue;
        ++fetched;
        const std::string name = "m" + std::to_string(n) + ".bin";
        EXPECT_EQ(ReadFile(save.path() / name), Pattern(4000 + static_cast<size_t>(n))) << name;
    }
    EXPECT_GT(fetched, 0);
    // The stalled half cannot finish before the stop, so a full count would mean that ticks were
    // cleared for files that are not whole.
    EXPECT_LT(fetched, kJobs);
    EXPECT_EQ(controller->last_result_text(), "キャンセルされました");
}

// A large file among small ones: the workers without a job left fetch parts of it, and a stop
// ends every one of them (none is cut off); with resume off nothing of the file stays.
TEST_F(RunEndToEnd, IdleWorkersHelpWithALargeFileAndAStopEndsThemAll) {
    FaultPeer fault(root.path());
    const std::string big = Pattern(8 << 20);
    WriteFile(root.path() / "big.bin", big);
    std::vector<std::string> small;
    for (int n = 0; n < 5; ++n) {
        small.push_back("s" + std::to_string(n) + ".bin");
        WriteFile(root.path() / small.back(), Pattern(3000 + static_cast<size_t>(n)));
    }
    settings.DLThreadNum = 3;
    // The controller reads the size from the settings and the fixture's workers from
    // worker_settings, so both are set to 1 MiB.
    settings.SplitSizeMB = 1;
    worker_settings.split_size = 1 << 20;
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "whole");
        // The files of the first pass must go, or they would satisfy the checks of the second.
        for (const auto& entry : fs::directory_iterator(save.path())) fs::remove(entry.path());
        // Stopped: the check's answer and the two helpers' each hold after 1 MiB.
        const std::string base = stop ? fault.url() + "/stall-ranges=1048576" : Url("slow");
        view.items = {{base + "/big.bin", true}};
        for (const std::string& name : small) view.items.push_back({Url(name), true});
        Start();
        if (stop) {
            // Three stalls mean that all three workers hold a piece of the large file. Helpers
            // join only when no job is left, so the small files are finished by then and are
            // checked after a stop too.
            for (int n = 0; n < 3; ++n) ASSERT_TRUE(fault.WaitForStall());
            controller->Stop();
            EXPECT_EQ(DownloadController::AbandonedStillRunning(), 0);
        }
        PumpUntilDone(*controller, queue);
        for (size_t n = 0; n < small.size(); ++n)
            EXPECT_EQ(ReadFile(save.path() / small[n]), Pattern(3000 + n)) << small[n];
        std::vector<bool> ticks(small.size() + 1, false);
        // Only the large file, the first item, keeps its tick after a stop.
        ticks[0] = stop;
        EXPECT_EQ(view.Ticks(), ticks);
        EXPECT_FALSE(fs::exists(save.path() / "big.bin.rkpart"));
        if (stop) {
            EXPECT_EQ(controller->last_result_text(), "キャンセルされました");
            EXPECT_FALSE(fs::exists(save.path() / "big.bin"));
            continue;
        }
        EXPECT_EQ(controller->last_result(), engine::kResultOk);
        // Compared as a bool, so that a failure does not print 8 MiB of bytes.
        EXPECT_TRUE(ReadFile(save.path() / "big.bin") == big);
        const std::string log = ReadFile(controller->last_log_path());
        // The parts add up to one row with the whole size, 8 * 1048576 = 8388608, and the row does
        // not show that several workers took part.
        const std::string row = base + "/big.bin -> big.bin:  8388608/ 8388608[bytes]";
        EXPECT_NE(log.find(row), std::string::npos) << log;
    }
}

}  // namespace

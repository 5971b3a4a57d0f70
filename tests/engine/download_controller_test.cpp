/*
 * Plays download runs with scripted workers in place of real transfers and checks what the
 * controller leaves in the view, prompter, run steps, log and application state. A test fills the
 * view, settings and application state, then calls Make, which hands the settings over, and Go,
 * which starts the workers. These take jobs from the shared run state and post progress and end
 * messages to the queue. Pump handles the messages on the test's thread until the run is over;
 * Stop ends a run early without it. Results are mostly read after one of the two.
 */
#include "engine/download_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "engine/download_log.h"
#include "engine/worker.h"
#include "strings/string_table.h"
#include "tests/engine/controller_fakes.h"
#include "tests/support/test_support.h"

using engine::CDownloadInfo;
using engine::CDownloadRun;
using engine::DownloadController;
using engine::kMaskByteCount;
using engine::kMaskCount;
using engine::kMaskListEntry;
using engine::kMaskStatus;
using engine::kMaskTitle;
using engine::kOverwriteSkip;
using engine::kOverwriteYes;
using engine::kResultCancelled;
using engine::kResultError;
using engine::MessageQueue;
using engine::OverwriteAnswer;
using engine::OverwriteQuestion;
using engine::PasswordAnswer;
using engine::PasswordQuestion;
using engine::Progress;
using engine::WM_DL_PROGRESS;
using engine::WM_DL_THREADFAIL;
using engine::WM_DL_THREADOK;
using engine::WorkerEntry;
using settings::AppRunState;
using settings::AppSettings;

namespace {

namespace fs = std::filesystem;
using namespace controller_fakes;

// A worker without a network: fetches every job whose URL contains neither "fail" nor
// "r=N" (which ends the worker with result N), reports each fetched entry, ends as a worker
// ends. With `hold`, it first waits for its
// cancel event, or for `hold` itself when `ignore_cancel` is set.
struct FakeWorker {
    CDownloadRun* run;
    platform::Event* hold = nullptr;
    bool ignore_cancel = false;

    void operator()(CDownloadInfo* w) const {
        // With `ignore_cancel` only `hold` can end the wait, so a Stop cannot wake this worker.
        // Otherwise `hold` just switches the waiting on and is not waited for itself.
        if (hold) (ignore_cancel ? *hold : w->cancel_event).Wait();
        // Checked after the wait, so a worker that was woken by the cancel, or cancelled while it
        // waited for `hold`, takes no job.
        bool cancelled = w->cancel_event.IsSet();
        // A negative job number means there is nothing more to take and ends the loop.
        for (int j; !cancelled && (j = run->TakeNextJob(*w)) >= 0;) {
            const std::string url(run->job_list[j]);
            if (size_t r = url.find("r="); r != std::string::npos) {
                // The number is or-ed in, so bits from earlier jobs stay: "r=34" adds 32 and 2.
                // The job is not marked as fetched, so its entry keeps its tick.
                w->result |= static_cast<uint32_t>(std::stoul(url.substr(r + 2)));
                continue;
            }
            if (url.find("fail") != std::string::npos) {
                run->SetError(*w);
                w->result = kResultError;
                continue;
            }
            run->MarkFetched(*w, j);
            engine::dllog::AppendRowStart(&w->log_section, false, url);
            engine::dllog::AppendRowEnd(&w->log_section, false);
            // Report returns false when the worker should stop, and the loop then ends before the
            // next job is taken.
            cancelled = !w->Report(kMaskListEntry, [&](Progress& p) {
                p.list_url = url;
                p.list_check = 0;
            });
        }
        // This assigns instead of adding a bit, so a cancel replaces what earlier jobs left in the
        // result.
        if (cancelled) w->result = kResultCancelled;
        // The worker ends either way; a cancel is already in its result.
        (void)w->Report(0, nullptr);
        w->PostEnd(w->result ? WM_DL_THREADFAIL : WM_DL_THREADOK);
    }
};

// Shared setup for the controller tests. The controller is declared last and therefore destroyed
// first, while the view, prompter, steps and application state it was given still exist.
class Controller : public ::testing::Test {
protected:
    Controller() {
        // The folder exists from the start, so a run does not ask about creating it unless a test
        // points the view elsewhere.
        view.folder = dir.str() + "/save";
        fs::create_directory(view.folder);
        settings.DLThreadNum = 3;
    }

    // Builds a new controller and then destroys the previous one. Queue, run state, view and
    // application state carry over, so a test that calls this in a loop must reset what it
    // compares. Changes to `settings` count only when made before this call.
    void Make(WorkerEntry worker) {
        controller = std::make_unique<DownloadController>(view, prompter, steps, app, channel,
                                                          worker, shared_run);
        controller->SetSettings(settings);
    }
    void Make() { Make(FakeWorker{&run}); }

    void Pump() { PumpUntilDone(*controller, queue); }

    // Finds logs by the start of their names, in no fixed order. The save folder must exist, since
    // the directory iterator throws otherwise.
    std::vector<fs::path> Logs() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(view.folder)) {
            if (e.path().filename().string().starts_with("_Rakuda")) out.push_back(e.path());
        }
        return out;
    }

    testing_support::TempDir dir;
    FakeView view;
    FakePrompter prompter;
    FakeSteps steps;
    AppRunState app;
    std::shared_ptr<MessageQueue> channel = std::make_shared<MessageQueue>();
    // A shorthand for the shared object, as `run` is below. Both stay valid only while the shared
    // pointers are not given another object.
    MessageQueue& queue = *channel;
    std::shared_ptr<CDownloadRun> shared_run = std::make_shared<CDownloadRun>();
    CDownloadRun& run = *shared_run;
    AppSettings settings;
    std::unique_ptr<DownloadController> controller;
};

TEST_F(Controller, WorkerCountFollowsTicksAndSetting) {
    struct Case {
        int checked, setting, expected;
    };
    // The expected count is the smaller of ticked entries and setting: 5 ticked with a setting of
    // 2 gives 2 workers, and 1 ticked with 3 gives 1.
    for (const Case c : {Case{2, 3, 2}, {5, 2, 2}, {1, 3, 1}, {5, 3, 3}, {4, 1, 1}}) {
        view.items.clear();
        for (int i = 0; i < c.checked; ++i)
            view.items.push_back({"http://h/" + std::to_string(i), true});
        // One extra unticked entry shows that only ticked ones count, both for the workers and for
        // the jobs.
        view.items.push_back({"http://h/unticked", false});
        settings.DLThreadNum = c.setting;
        Make();
        controller->Go();
        Pump();
        EXPECT_EQ(controller->worker_count(), c.expected) << c.checked << "/" << c.setting;
        EXPECT_EQ(run.JobCount(), c.checked);
    }
}

TEST_F(Controller, RunWritesTicksBackAndEndsWithResultSoundAndLog) {
    // Four of the five entries are ticked, the repeated address counting twice, which gives the
    // overall range of 4 checked below.
    view.items = {{"http://h/a", true},
                  {"http://h/fail", true},
                  {"http://h/x", false},
                  {"http://h/b", true},
                  {"http://h/a", true}};
    Make();
    controller->Go();
    // Go sets the running state and the range before it returns, so both can be checked before any
    // message is handled.
    EXPECT_TRUE(app.Downloading);
    EXPECT_EQ(view.overall_max, 4);
    Pump();
    // Fetched entries lose their tick (both of a duplicate), the failed one keeps it, the
    // unticked one stays so.
    EXPECT_EQ(view.Ticks(), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(controller->last_result(), kResultError);
    EXPECT_EQ(view.status, "エラーが起きました");
    EXPECT_EQ(view.title, "ラクダ便 - Rakuda");
    EXPECT_EQ(prompter.boxes, std::vector<std::string>{"エラーが起きました"});
    EXPECT_EQ(steps.calls, std::vector<std::string>{"sound error"});
    EXPECT_FALSE(app.Downloading);
    EXPECT_TRUE(view.idle);
    EXPECT_FALSE(view.single);
    ASSERT_EQ(Logs().size(), 1u);
    // Binary mode keeps the \r\n line ends that the log is checked for.
    std::ifstream in(Logs()[0], std::ios::binary);
    std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(log.starts_with("コメント： \r\n保存ディレクトリ： " + view.folder + "\r\n\r\n"))
        << log;
    // Three workers ran, and the log counts them from one, so the last section belongs to worker
    // index 2.
    EXPECT_NE(log.find("[THREAD No.03]"), std::string::npos);
    // Nothing follows the arrow because the fake worker starts and ends the row without writing
    // anything in between.
    EXPECT_NE(log.find("http://h/b -> \r\n"), std::string::npos);
}

TEST_F(Controller, ResultTextsFollowTheWorstBit) {
    struct Case {
        const char* url;
        const char* text;
        const char* sound;
    };
    // Combined bits show the ranking. 34 is 32 + 2, and the error text wins over the time limit.
    // 49 is 32 + 16 + 1, and the cancel text wins over both.
    const Case cases[] = {
        {"http://h/ok", "すべて正常終了", "sound ok"},
        {"http://h/r=2", "エラーが起きました", "sound error"},
        {"http://h/r=16", "エラーが起きました", "sound error"},
        {"http://h/r=32", "制限時間切れにより中断しました", "sound error"},
        {"http://h/r=34", "エラーが起きました", "sound error"},
        {"http://h/r=49", "キャンセルされました", "sound error"},
    };
    for (const auto& c : cases) {
        view.items = {{c.url, true}};
        steps.calls.clear();
        Make();
        controller->Go();
        Pump();
        EXPECT_EQ(controller->last_result_text(), c.text) << c.url;
        EXPECT_EQ(steps.calls, std::vector<std::string>{c.sound}) << c.url;
    }
}

TEST_F(Controller, TheResultGoesToTheDesktopNotificationWhenNotifyIsOn) {
    view.items = {{"http://h/r=16", true}};
    // One view serves both passes: the r=16 job is not marked as fetched, so its entry is still
    // ticked for the second run.
    for (int notify : {1, 0}) {
        settings.Notify = notify;
        steps.notified.clear();
        Make();
        controller->Go();
        Pump();
        EXPECT_EQ(steps.notified, notify ? std::vector<std::string>{"エラーが起きました (error)"}
                                         : std::vector<std::string>{});
    }
}

// The refusal comes inside Go: one box, no running state and no cookies in the run. The same file
// with mode 0600 then lets the run through, so the mode alone made the difference.
TEST_F(Controller, AWorldReadableCookieFileStopsTheRunBeforeItStarts) {
    const std::string cookies = dir.str() + "/cookies.txt";
    testing_support::WriteFile(cookies, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret\n");
    // Set explicitly, because a strict umask could have made the new file private already.
    ASSERT_EQ(::chmod(cookies.c_str(), 0644), 0);
    settings.CookieFile = cookies;
    view.items = {{"http://h/ok", true}};
    Make();
    controller->Go();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_NE(prompter.boxes[0].find("他のユーザーも読み書きできるため使いません"),
              std::string::npos);
    EXPECT_FALSE(app.Downloading);
    EXPECT_FALSE(run.cookies);

    ASSERT_EQ(::chmod(cookies.c_str(), 0600), 0);
    prompter.boxes.clear();
    Make();
    controller->Go();
    // The cookies must be there as soon as Go returns, before the first message is handled.
    EXPECT_TRUE(run.cookies);
    Pump();
    EXPECT_TRUE(prompter.boxes.size() == 1 && prompter.boxes[0] == "すべて正常終了");
}

TEST_F(Controller, ARefusedCookieFileIsToldAlsoWhenNobodyWatches) {
    settings.CookieFile = dir.str() + "/cookies.txt";
    fs::create_directory(settings.CookieFile);  // no regular file
    // In automatic mode the refusal ends the run with an error result, where the attended case
    // above only shows a box.
    app.AutoRunMode = true;
    view.items = {{"http://h/ok", true}};
    Make();
    controller->Go();
    Pump();
    // The automatic prompters print what they are told: the reason reaches the terminal
    // even when no log is written.
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_NE(prompter.boxes[0].find("通常のファイルではない"), std::string::npos);
    EXPECT_EQ(controller->last_result(), kResultError);
    // The tick stays because the job was not fetched.
    EXPECT_EQ(view.Ticks(), std::vector<bool>{true});
}

TEST_F(Controller, EveryRunHasCookiesAndAJarThatCannotBeSavedFailsIt) {
    // The first path lies in an existing directory and can be written. The second has a parent
    // that does not exist, so saving the jar must fail.
    for (const char* name : {"/jar.txt", "/missing/jar.txt"}) {
        SCOPED_TRACE(name);
        const std::string jar = dir.str() + name;
        // Worked out from the directory before the run, so each path brings its own expectation
        // along.
        const bool saved = fs::exists(fs::path(jar).parent_path());
        view.items = {{"http://h/ok", true}};
        prompter.boxes.clear();
        Make();
        controller->SetCookieJarPath(jar);
        controller->Go();
        EXPECT_TRUE(run.cookies);  // without a cookie file too
        Pump();
        EXPECT_EQ(fs::exists(jar), saved);
        if (saved) {
            EXPECT_EQ(prompter.boxes, std::vector<std::string>{"すべて正常終了"});
            continue;
        }
        // The failed save is told first and then the result, which is an error although the only
        // download succeeded.
        ASSERT_EQ(prompter.boxes.size(), 2u);
        EXPECT_TRUE(prompter.boxes[0].starts_with("クッキーを保存できませんでした: " + jar))
            << prompter.boxes[0];
        EXPECT_EQ(prompter.boxes[1], "エラーが起きました");
        EXPECT_EQ(controller->last_result(), kResultError);
        // Both passes write to the same save folder, so the logs are joined before searching
        // instead of guessing which one belongs to this run.
        std::string logs;
        for (const fs::path& log : Logs()) logs += testing_support::ReadFile(log);
        EXPECT_NE(logs.find(prompter.boxes[0]), std::string::npos) << logs;
    }
}

TEST_F(Controller, NothingTickedShowsOnlyTheMessage) {
    view.items = {{"http://h/a", false}};
    Make();
    controller->Go();
    EXPECT_EQ(prompter.boxes, std::vector<std::string>{"ファイルが指定されていません"});
    EXPECT_TRUE(steps.calls.empty());
    // The run was not started, so completed() stays false. Pump is left out for that reason: it
    // would wait until its bound and fail the test.
    EXPECT_FALSE(controller->completed());
    EXPECT_TRUE(Logs().empty());
    EXPECT_FALSE(app.Downloading);
}

TEST_F(Controller, NothingTickedWhileUnattendedCountsDownAndLogsTheError) {
    // The ticked hang-up box makes this an unattended run. The message then comes as a five-second
    // countdown instead of a box that would wait for someone.
    view.hang_up = true;
    Make();
    controller->Go();
    EXPECT_EQ(prompter.countdowns, std::vector<std::string>{"ファイルが指定されていません|0|5"});
    EXPECT_TRUE(prompter.boxes.empty());  // no announcement while unattended
    // The run ends inside Go, as no worker was started, so the result and the log are there
    // without pumping.
    EXPECT_EQ(controller->last_result_text(), "エラーが起きました");
    ASSERT_EQ(Logs().size(), 1u);
    std::ifstream in(Logs()[0], std::ios::binary);
    std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(log.find("\r\n\r\nファイルが指定されていません\r\n"), std::string::npos) << log;
}

TEST_F(Controller, MissingFolderIsCreatedOnlyWhenTheUserAgrees) {
    view.items = {{"http://h/a", true}};
    view.folder = dir.str() + "/new/deeper";
    // Refusing must leave the disk as it was, including the parent "new", and must not start the
    // run.
    prompter.box_answer = engine::msgbox::kIdNo;
    Make();
    controller->Go();
    EXPECT_EQ(prompter.boxes, std::vector<std::string>{"保存フォルダが存在しません\n作成しますか"});
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
    EXPECT_FALSE(app.Downloading);

    prompter.box_answer = engine::msgbox::kIdYes;
    // The same controller is used again: a start that was refused leaves it ready for another Go,
    // which now creates both missing levels.
    controller->Go();
    EXPECT_TRUE(fs::is_directory(dir.path() / "new" / "deeper"));
    Pump();
    EXPECT_EQ(controller->last_result(), 0u);
}

TEST_F(Controller, FolderThatCannotBeCreatedFailsGo) {
    view.items = {{"http://h/a", true}};
    std::ofstream(dir.path() / "file") << "x";
    // The parent is a regular file, so creating the folder fails with ENOTDIR, whoever runs the
    // test.
    view.folder = dir.str() + "/file/sub";
    Make();
    controller->Go();
    // The last box is checked because the question about creating the folder, answered with yes,
    // comes before it.
    EXPECT_EQ(prompter.boxes.back(), "フォルダが作成できませんでした");
    EXPECT_FALSE(app.Downloading);

    // Nobody watches and no log can go into that folder: the prompter is told why (before
    // the log's own failure).
    app.AutoRunMode = true;
    prompter.boxes.clear();
    controller->Go();
    ASSERT_FALSE(prompter.boxes.empty());
    // Unattended, the system's reason is added in brackets. The first box is the one checked, as
    // the failure to write the log may follow it.
    EXPECT_EQ(prompter.boxes.front(),
              "フォルダが作成できませんでした (" + strings::SystemErrorText(ENOTDIR) + ")");
    EXPECT_EQ(controller->last_result_text(), "エラーが起きました");
}

TEST_F(Controller, StopEndsTheRunOnceEvenWhenEndMessagesComeLater) {
    view.items = {{"http://h/a", true}, {"http://h/b", true}, {"http://h/c", true}};
    // This event is not set anywhere. Passing it makes the workers wait, and what they wait for is
    // their own cancel event.
    platform::Event never(platform::Event::Reset::Manual, false);
    Make(FakeWorker{&run, &never});
    controller->Go();
    // Stop ends the run itself, without the queue. The end messages the workers have posted are
    // handled only afterwards and must not bring a second box, sound or log.
    controller->Stop();
    EXPECT_FALSE(controller->AnyWorkerRunning());
    Pump();  // the workers' own end messages
    EXPECT_EQ(controller->last_result_text(), "キャンセルされました");
    EXPECT_EQ(prompter.boxes, std::vector<std::string>{"キャンセルされました"});
    EXPECT_EQ(steps.calls, std::vector<std::string>{"sound error"});
    EXPECT_EQ(Logs().size(), 1u);
    // No worker took a job, so all entries are still ticked for another try.
    EXPECT_EQ(view.Ticks(), (std::vector<bool>{true, true, true}));
}

TEST_F(Controller, AWorkerThatIgnoresStopIsCutOff) {
    view.items = {{"http://h/a", true}, {"http://h/b", true}};
    settings.DLThreadNum = 1;
    // Must outlive the worker that waits on it. The second Go below waits for that thread, which
    // keeps this event and the run state in place long enough.
    platform::Event release(platform::Event::Reset::Manual, false);
    Make(FakeWorker{&run, &release, true});
    controller->Go();
    // The worker cannot react, so Stop gives up waiting for it and counts it as abandoned.
    controller->Stop();
    EXPECT_EQ(DownloadController::AbandonedStillRunning(), 1);
    // A worker that was cut off cannot report its own end, so the controller fills in its result,
    // message and closing log lines.
    EXPECT_EQ(controller->worker(0).result, kResultCancelled);
    EXPECT_EQ(controller->worker(0).message, "途中でキャンセルされました");
    EXPECT_NE(controller->worker(0).log_section.find("キャンセル\r\n終了： "), std::string::npos);
    EXPECT_EQ(controller->last_result_text(), "キャンセルされました");

    release.Set();  // it wakes up: no job, no message reaches the run or the window
    // Only the second entry is left for the new run, and the final ticks show that this run
    // fetched it.
    view.items[0].checked = false;
    Make();
    controller->Go();  // waits for the cut-off thread before the run state is reset
    EXPECT_EQ(DownloadController::AbandonedStillRunning(), 0);
    Pump();
    EXPECT_EQ(view.Ticks(), (std::vector<bool>{false, false}));
}

TEST_F(Controller, StopCancelsEveryWorkerBeforeWaitingForOne) {
    // Each worker ends only once both are cancelled, as two workers in a time-out would:
    // a stop that waited for one before cancelling the next would cut the first off.
    view.items = {{"http://h/a", true}, {"http://h/b", true}};
    settings.DLThreadNum = 2;
    struct Both {
        std::mutex lock;
        std::condition_variable changed;
        int cancelled = 0;
    };
    // Held by a shared pointer and captured by value, so that a worker which was cut off could
    // still use it after the test body has returned.
    auto both = std::make_shared<Both>();
    Make([both](CDownloadInfo* w) {
        w->cancel_event.Wait();
        {
            std::unique_lock lock(both->lock);
            ++both->cancelled;
            both->changed.notify_all();
            // Waiting releases the lock, which lets the other worker in to count itself. The
            // five-second bound makes a wrong order of cancelling show up as a failed check
            // instead of a hang.
            both->changed.wait_for(lock, std::chrono::seconds(5),
                                   [&] { return both->cancelled == 2; });
        }
        w->result = kResultCancelled;
        w->PostEnd(WM_DL_THREADFAIL);
    });
    controller->Go();
    controller->Stop();
    EXPECT_EQ(DownloadController::AbandonedStillRunning(), 0);
    EXPECT_FALSE(controller->AnyWorkerRunning());
    // A worker that is cut off gets a message from the controller, so an empty one shows that this
    // worker ended by itself.
    EXPECT_EQ(controller->worker(0).message, "");
    EXPECT_EQ(controller->last_result_text(), "キャンセルされました");
}

TEST_F(Controller, StopAnswersAQuestionThatIsWaiting) {
    view.items = {{"http://h/a", true}};
    settings.DLThreadNum = 1;
    platform::Event asking(platform::Event::Reset::Manual, false);
    // A start value that differs from the expected answer, so a question left unanswered shows in
    // the check.
    int answer = -5;
    // The lambda captures locals by reference, which holds only because Stop must bring the worker
    // to its end before the test returns.
    Make([&](CDownloadInfo* w) {
        asking.Set();
        // Sent whatever the cancel event says by now, as a worker past its check sends.
        answer = std::get<OverwriteAnswer>(w->owner->Send(w, OverwriteQuestion{})).choice;
        w->PostEnd(WM_DL_THREADFAIL);
    });
    controller->Go();
    asking.Wait();  // the worker is past its wait and sends: nobody pumps the queue
    // The worker is blocked in Send or about to be, and this thread handles no messages. Stop must
    // therefore answer the question itself, with skip, or the worker could not end.
    controller->Stop();
    EXPECT_EQ(answer, kOverwriteSkip);
    EXPECT_EQ(DownloadController::AbandonedStillRunning(), 0);
    // The worker left its result untouched, so the cancel text comes from the stop itself.
    EXPECT_EQ(controller->last_result_text(), "キャンセルされました");
}

TEST_F(Controller, StopWithoutARunDoesNothing) {
    Make();
    controller->Stop();
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(steps.calls.empty());
    EXPECT_TRUE(Logs().empty());
}

// Hands the questions straight to HandleQuestion without a run or a queue, so only the way to the
// prompter and back is tested.
TEST_F(Controller, QuestionsGoToThePrompter) {
    Make();
    CDownloadInfo& w = controller->worker(1);
    // Plays a user who picks another path. The answer's folder and file name must be split from
    // that new path, giving "/elsewhere/" with its slash and "c.zip", not from the proposed one.
    prompter.overwrite_path = "/elsewhere/c.zip";
    const auto overwrite = std::get<OverwriteAnswer>(
        controller->HandleQuestion(&w, OverwriteQuestion{"http://h/b.zip", "/dl/b.zip"}));
    EXPECT_EQ(overwrite.choice, kOverwriteYes);
    EXPECT_EQ(prompter.overwrite_in.path, "/dl/b.zip");
    EXPECT_EQ(overwrite.path, "/elsewhere/c.zip");
    EXPECT_EQ(overwrite.folder, "/elsewhere/");
    EXPECT_EQ(overwrite.file_name, "c.zip");

    // The realm "private" and the host "h" become the line "private (h)", which has to reach the
    // prompter unchanged.
    const PasswordQuestion question{engine::PasswordResourceLine("h", "Basic realm=\"private\""),
                                    "", ""};
    const auto password = std::get<PasswordAnswer>(controller->HandleQuestion(&w, question));
    EXPECT_EQ(password.choice, engine::msgbox::kIdOk);
    EXPECT_EQ(prompter.resource, "private (h)");
    EXPECT_EQ(password.user, "u");
    EXPECT_EQ(password.password, "p");
}

TEST_F(Controller, ProgressShowsOnlyTheFieldsOfTheMask) {
    view.items = {{"http://h/a", true}, {"http://h/b", true}};
    Make();
    CDownloadInfo& w = controller->worker(2);
    struct Case {
        uint16_t mask;
        const char *title, *count, *bytes, *status;
        bool b_ticked;
    };
    // Each row lists what may appear for its mask, and an empty text means the field must stay
    // untouched. Mask 0 shows nothing at all, and the title gets " - Rakuda" added on the way to
    // the view.
    const Case cases[] = {
        {0, "", "", "", "", true},
        {kMaskTitle, "[1/2]実行中 - Rakuda", "", "", "", true},
        {kMaskListEntry, "", "", "", "", false},
        {kMaskCount | kMaskStatus, "", "1/2", "", "b をダウンロード中", true},
        {kMaskByteCount, "", "", "    2048", "", true},
    };
    for (const auto& c : cases) {
        // The view is put back before each mask, tick included, so a value left by an earlier case
        // cannot pass for a new one.
        view.title = view.count = view.status = "";
        view.bytes.clear();
        view.items[1].checked = true;
        // The callback fills the fields in every case, whatever the mask, so a field shown without
        // its bit would be noticed.
        ASSERT_TRUE(w.Report(c.mask, [](Progress& p) {
            p.title_text = "[1/2]実行中";
            p.list_url = "http://h/b";
            p.list_check = 0;
            p.count_text = "1/2";
            p.overall_position = 1;
            p.byte_count_text = "    2048";
            p.status_text = "b をダウンロード中";
        }));
        // Called directly on the test's thread. No worker thread is running, so nothing else can
        // change the progress in between.
        controller->HandleMessage(WM_DL_PROGRESS, &w);
        EXPECT_EQ(view.title, c.title) << c.mask;
        EXPECT_EQ(view.count, c.count) << c.mask;
        EXPECT_EQ(view.bytes[2], c.bytes) << c.mask;
        EXPECT_EQ(view.status, c.status) << c.mask;
        EXPECT_EQ(view.items[1].checked, c.b_ticked) << c.mask;
        // Handling the message must use the progress up, or a later message would show the same
        // values again.
        EXPECT_TRUE(w.TakeProgress().empty()) << c.mask;
    }
}

// The display's side of a run, in the order the UI thread saw it.
class RecordingView : public FakeView {
public:
    // The recording prompter writes to this list too, so questions, job ends and sizes form one
    // sequence.
    std::vector<std::string> events;
    void SetItemChecked(int i, bool c) override {
        FakeView::SetItemChecked(i, c);
        // Only taking a tick away is recorded, because that is how the end of a job reaches the
        // list.
        if (!c) events.push_back("end " + items[i].url);
    }
    void SetWorkerBytes(int w, const std::string& t) override {
        FakeView::SetWorkerBytes(w, t);
        events.push_back("bytes " + std::to_string(w) + " " + t);
    }
};

class RecordingPrompter : public FakePrompter {
public:
    // Must point to a list before the first question. The test uses the view's list, and the view
    // is declared earlier, so it outlives the prompter.
    std::vector<std::string>* events;
    int AskOverwrite(engine::OverwriteQuestion& q) override {
        events->push_back("ask " + q.url);
        return FakePrompter::AskOverwrite(q);
    }
};

// Three workers play scripts of progress (p), questions (q) and job ends (e); the UI thread
// must see every question and end in each worker's order, each end with its final size.
TEST(ProgressByValue, QuestionsAndEndsKeepTheirOrderAndEachJobShowsItsFinalSize) {
    // Each row holds one script per worker. In "pepepe" a worker ends three jobs, with final sizes
    // of 1000, 2000 and 3000. Every script has at least one `e`, so there are always enough ticked
    // entries to start three workers.
    const std::vector<std::vector<std::string>> cases = {
        {"ppppe", "ppppe", "ppppe"},      {"pqppe", "ppqpe", "qpppe"},
        {"pppepppe", "pepepe", "qpeqpe"}, {"pqpqpe", "e", "pppppppppppppe"},
        {"pepqpepqpe", "qqpe", "ppqepe"},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const auto& scripts = cases[n];
        RecordingView view;
        RecordingPrompter prompter;
        prompter.events = &view.events;
        FakeSteps steps;
        AppRunState app;
        auto channel = std::make_shared<MessageQueue>();
        testing_support::TempDir dir;
        view.folder = dir.str() + "/";
        // The URL of job j of worker w; every job has an entry in the list.
        auto url = [](int w, int j) {
            return "http://h/w" + std::to_string(w) + "j" + std::to_string(j);
        };
        std::vector<std::vector<std::string>> expected(3);
        for (int w = 0; w < 3; ++w) {
            int job = 0;
            for (char step : scripts[w]) {
                if (step == 'q') expected[w].push_back("ask " + url(w, job));
                if (step == 'e') {
                    expected[w].push_back("end " + url(w, job));
                    expected[w].push_back("bytes " + std::to_string(w) + " " +
                                          std::to_string(1000 * (job + 1)));
                    // The job number moves on only after the entry has been added, so the list
                    // uses the same address as the expected end.
                    view.items.push_back({url(w, job++), true});
                }
            }
        }
        // Works from its script alone and takes no job from the run. The ticked entries only
        // decide how many workers start and give each end a row to untick.
        auto worker = [&](CDownloadInfo* w) {
            const int number = w->worker_number;
            int job = 0, sent = 0;
            for (char step : scripts[number]) {
                const std::string u = url(number, job);
                if (step == 'p') {
                    // Sizes on the way grow by 10 and reach at most 130 in the longest script, so
                    // they cannot be mistaken for a final size, which is at least 1000.
                    sent += 10;
                    (void)w->Report(kMaskByteCount,
                                    [&](Progress& p) { p.byte_count_text = std::to_string(sent); });
                } else if (step == 'q') {
                    (void)w->AskOwner(OverwriteQuestion{u, ""});
                } else {
                    // Raised before the size is worked out, so the first job ends with 1000. The
                    // address was built earlier in this step and still names the job that is
                    // ending.
                    ++job;
                    (void)w->Report(kMaskListEntry | kMaskByteCount, [&](Progress& p) {
                        p.list_url = u;
                        p.list_check = 0;
                        p.byte_count_text = std::to_string(1000 * job);
                    });
                    // The next job counts from zero again.
                    sent = 0;
                }
            }
            w->PostEnd(WM_DL_THREADOK);
        };
        AppSettings settings;
        // One thread for each script. With fewer, some scripts would not be played and their
        // events would be missing.
        settings.DLThreadNum = 3;
        DownloadController controller(view, prompter, steps, app, channel, worker,
                                      std::make_shared<CDownloadRun>());
        controller.SetSettings(settings);
        controller.Go();
        PumpUntilDone(controller, *channel);
        // Each worker's questions and ends, and the size right after each end, in order.
        for (int w = 0; w < 3; ++w) {
            const std::string mine = std::to_string(w) + "j", bytes = "bytes " + std::to_string(w);
            std::vector<std::string> seen;
            for (size_t i = 0; i < view.events.size(); ++i) {
                const std::string& e = view.events[i];
                // Sizes shown along the way are skipped; the one that matters is picked up
                // together with its end below.
                if (e.starts_with("bytes")) continue;
                if (e.find("/w" + mine) == std::string::npos) continue;
                seen.push_back(e);
                if (e.starts_with("end")) {
                    ASSERT_LT(i + 1, view.events.size());
                    // The end and the final size travel in one report and are shown in one go on
                    // the UI thread. The very next event must therefore be this worker's size,
                    // with nothing from another worker between them.
                    seen.push_back(view.events[i + 1]);
                }
            }
            EXPECT_EQ(seen, expected[w]) << "case " << n << " worker " << w;
        }
    }
}

TEST_F(Controller, TheTimeLimitFollowsTheHangUpBox) {
    view.items = {{"http://h/a", true}};
    view.hang_up = true;
    settings.TimeoutHangup = 1;
    settings.TimeoutHangupTime = 5;
    platform::Event never(platform::Event::Reset::Manual, false);
    // The held worker keeps the run going, so the limit can be read and changed while it is
    // active.
    Make(FakeWorker{&run, &never});
    controller->Go();
    EXPECT_EQ(run.unattended, 1);
    EXPECT_EQ(run.time_limit_on, 1);
    // The setting of 5 becomes 300, so it is given in minutes and the deadline is kept in seconds.
    EXPECT_EQ(run.deadline - run.start_time, 300);
    // Clearing the box in the middle of a run must lift the limit at once, not only for the next
    // run.
    controller->HangUpBoxChanged(false);
    EXPECT_EQ(run.unattended, 0);
    EXPECT_EQ(run.time_limit_on, 0);
    // Ends the held worker, which would otherwise wait on after the checks.
    controller->Stop();
}

TEST_F(Controller, ReserveSetQueueAfterTheRun) {
    struct Case {
        const char* urls;  // "fail" makes the run end with an error
        int action;
        std::vector<std::string> queue_after;
        std::vector<std::string> calls;
    };
    // The action value 2 deletes the finished set only after a run without errors; after a failed
    // job its ticks are written back instead. With 0 they are written back even on success. In
    // each case A leaves the queue and B is loaded.
    const Case cases[] = {
        {"http://h/a", 2, {"B"}, {"sound ok", "delete A", "load B"}},
        {"http://h/fail", 2, {"B"}, {"sound error", "write back A", "load B"}},
        {"http://h/a", 0, {"B"}, {"sound ok", "write back A", "load B"}},
    };
    for (const auto& c : cases) {
        view.items = {{c.urls, true}};
        // The run before this one has changed the queue and left Downloading on, so each case sets
        // the whole state again.
        app.CurrentReserveSet = "A";
        app.PendingReserveSets = {"A", "B"};
        app.Downloading = false;
        steps.calls.clear();
        prompter.boxes.clear();
        settings.CompleteReserveAction = c.action;
        Make();
        controller->Go();
        Pump();
        EXPECT_EQ(app.PendingReserveSets, c.queue_after) << c.urls << c.action;
        EXPECT_EQ(steps.calls, c.calls) << c.urls << c.action;
        EXPECT_TRUE(app.Downloading);  // the next set goes on
    }
}

TEST_F(Controller, CancelEmptiesTheReserveQueue) {
    view.items = {{"http://h/a", true}};
    app.CurrentReserveSet = "A";
    app.PendingReserveSets = {"A", "B", "C"};
    platform::Event never(platform::Event::Reset::Manual, false);
    Make(FakeWorker{&run, &never});
    controller->Go();
    controller->Stop();
    Pump();
    // A cancel drops the sets that are still waiting as well, here B and C, so nothing is loaded
    // next and the running state goes off.
    EXPECT_TRUE(app.PendingReserveSets.empty());
    EXPECT_FALSE(app.Downloading);
    // A run from the reserve queue counts as unattended, so the result comes as a countdown and
    // not as a box.
    EXPECT_EQ(prompter.countdowns, std::vector<std::string>{"キャンセルされました|0|5"});
}

TEST_F(Controller, AutomaticModeClosesTheWindowAfterTheLastSet) {
    view.items = {{"http://h/a", true}};
    app.AutoRunMode = true;
    Make();
    controller->Go();
    Pump();
    EXPECT_TRUE(prompter.boxes.empty());
    // The close request comes after the sound and is the last step. No set is waiting here, so
    // nothing is left to load.
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"sound ok", "close"}));
}

}  // namespace

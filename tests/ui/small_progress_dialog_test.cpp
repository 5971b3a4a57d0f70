// The small progress dialog as the owner window of a run: progress on its own controls,
// ticks on the main view's list, Stop, the hang-up box, and a Go that starts nothing.
#include "engine/ui/small_progress_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "engine/ui/qt_channel.h"
#include "platform/ui/control_id.h"
#include "tests/engine/controller_fakes.h"
#include "tests/support/test_support.h"
#include "tests/ui/accessible_names.h"
#include "tests/ui/modal_answer.h"

using engine::CDownloadInfo;
using engine::CDownloadRun;
using engine::CSmallProgressDlg;
using engine::DownloadController;
using engine::kResultCancelled;
using engine::kResultOk;
using engine::QtOwnerChannel;
using engine::WM_DL_PROGRESS;
using engine::WM_DL_THREADFAIL;
using engine::WM_DL_THREADOK;
using platform::FindControl;
using settings::AppRunState;
using settings::AppSettings;

namespace {

using namespace controller_fakes;

// A worker without a network. Worker 0 shows one progress report of every field, then
// waits for release (or its cancel event) before it fetches its jobs and ends.
struct HeldWorker {
    // Not owned. It points at the fixture's event, so each copy of this functor waits on the same
    // one.
    platform::Event* release;

    void operator()(CDownloadInfo* w) const {
        CDownloadRun& run = *w->run;
        if (w->worker_number == 0) {
            // A cancel is seen by the wait below.
            (void)w->Report(engine::kMaskDisplay, [](engine::Progress& p) {
                p.title_text = "a.zip";
                p.list_url = "http://h/1";
                p.list_check = 0;
                p.count_text = "1/2";
                p.overall_position = 1;
                p.byte_count_text = "100/200";
                p.file_percentage = 50;
                p.status_text = "受信中";
            });
            if (platform::WaitForEither(w->cancel_event, *release) == 0) {
                w->result = kResultCancelled;
            }
        }
        for (int j; w->result == kResultOk && (j = run.TakeNextJob(*w)) >= 0;) {
            run.MarkFetched(*w, j);
        }
        w->PostEnd(w->result ? WM_DL_THREADFAIL : WM_DL_THREADOK);
    }
};

class SmallDialog : public ::testing::Test {
protected:
    SmallDialog() {
        view.folder = dir.str() + "/";
        view.items = {{"http://h/1", true}, {"http://h/2", true}, {"http://h/3", false}};
        settings.DLThreadNum = 1;
        settings.AutoLogSave = 0;
        frame.show();
        channel->SetHandler(controller.Handler());
    }
    ~SmallDialog() override { channel->SetHandler({}); }

    // The main view's controller with the settings of the coming run.
    std::unique_ptr<CSmallProgressDlg> Make() {
        controller.SetSettings(settings);
        return std::make_unique<CSmallProgressDlg>(
            view, controller, app, [this](bool checked) { main_hang_up.push_back(checked); });
    }
    static QString Text(const QWidget* d, int id) { return FindControl<QLabel>(d, id)->text(); }
    static int Bar(const QWidget* d, int id) { return FindControl<QProgressBar>(d, id)->value(); }

    QApplication& qt = dialog_test::App();  // before any widget
    testing_support::TempDir dir;
    FakeView view;
    FakePrompter prompter;
    FakeSteps steps;
    AppRunState app;
    AppSettings settings;
    platform::Event release{platform::Event::Reset::Manual, false};
    std::vector<bool> main_hang_up;
    QWidget frame;
    std::shared_ptr<QtOwnerChannel> channel = std::make_shared<QtOwnerChannel>();
    DownloadController controller{view,
                                  prompter,
                                  steps,
                                  app,
                                  channel,
                                  HeldWorker{&release},
                                  std::make_shared<CDownloadRun>()};
};

TEST_F(SmallDialog, ShowsProgressOnItsOwnControlsAndClosesAtTheEnd) {
    auto dialog = Make();
    bool frame_minimised = false;
    QPoint shown_at;
    dialog_test::OnceTrue([&] { return Text(dialog.get(), 1013) == "受信中"; },
                          [&] {
                              const QWidget* d = dialog.get();
                              EXPECT_EQ(Text(d, 1009), "1/2");
                              EXPECT_EQ(Bar(d, 1004), 1);
                              EXPECT_EQ(FindControl<QProgressBar>(d, 1004)->maximum(), 2);
                              EXPECT_EQ(Text(d, 1128), "100/200");
                              EXPECT_EQ(Bar(d, 1129), 50);
                              EXPECT_EQ(d->windowTitle(), "a.zip - Rakuda");
                              EXPECT_EQ(view.title, "a.zip - Rakuda");  // the frame's too
                              EXPECT_FALSE(view.items[0].checked);      // the main list's tick
                              EXPECT_FALSE(view.idle);
                              frame_minimised = frame.isMinimized();
                              shown_at = d->pos();
                              release.Set();
                          });
    EXPECT_EQ(dialog->Run(&frame, QPoint(30, 40)), kResultOk);
    EXPECT_TRUE(frame_minimised);
    EXPECT_EQ(shown_at, QPoint(30, 40));
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(view.Ticks(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(view.idle);
    EXPECT_EQ(prompter.boxes, std::vector<std::string>{"すべて正常終了"});
    EXPECT_EQ(view.status, "すべて正常終了");  // the main view's status line
    EXPECT_EQ(controller.worker(0).result, kResultOk);
    EXPECT_EQ(main_hang_up, std::vector<bool>{false});
    // The controller shows on the main view again.
    CDownloadInfo& worker = controller.worker(0);
    ASSERT_TRUE(worker.Report(engine::kMaskStatus,
                              [](engine::Progress& p) { p.status_text = "main view"; }));
    controller.HandleMessage(WM_DL_PROGRESS, &worker);
    EXPECT_EQ(view.status, "main view");
}

// Stop, by its button or the cancel key, ends the run once: one result, one sound; the
// hang-up box goes back to the main view.
TEST_F(SmallDialog, StopEndsTheRunAndHandsBackTheHangUpBox) {
    app.RasAvailable = true;
    settings.DLThreadNum = 3;
    for (bool by_key : {false, true}) {
        view.items = {{"http://h/1", true}, {"http://h/2", true}, {"http://h/3", false}};
        steps.calls.clear();
        main_hang_up.clear();
        auto dialog = Make();
        bool enabled = false;
        dialog_test::OnceTrue([&] { return Text(dialog.get(), 1013) == "受信中"; },
                              [&] {
                                  auto* box = FindControl<QCheckBox>(dialog.get(), 1121);
                                  enabled = box->isEnabled();
                                  box->click();
                                  if (by_key) {
                                      dialog->reject();
                                  } else {
                                      FindControl<QPushButton>(dialog.get(), 1011)->click();
                                  }
                              });
        EXPECT_EQ(dialog->Run(&frame, QPoint()), kResultCancelled);
        EXPECT_TRUE(enabled);
        EXPECT_FALSE(FindControl<QPushButton>(dialog.get(), 1011)->isEnabled());
        EXPECT_EQ(main_hang_up, std::vector<bool>{true});
        EXPECT_EQ(std::count_if(steps.calls.begin(), steps.calls.end(),
                                [](const std::string& c) { return c.starts_with("sound"); }),
                  1);
        // Unattended now: no announcement.
        EXPECT_TRUE(prompter.boxes.empty());
    }
}

// Without dial-up the box is disabled, yet keeps the main view's state instead of clearing it.
TEST_F(SmallDialog, DisabledHangUpBoxKeepsTheMainViewsState) {
    view.hang_up = true;
    auto dialog = Make();
    bool enabled = true, checked = false;
    dialog_test::OnceTrue([&] { return Text(dialog.get(), 1013) == "受信中"; },
                          [&] {
                              auto* box = FindControl<QCheckBox>(dialog.get(), 1121);
                              enabled = box->isEnabled();
                              checked = box->isChecked();
                              release.Set();
                          });
    dialog->Run(&frame, QPoint());
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(checked);
    EXPECT_EQ(main_hang_up, std::vector<bool>{true});
}

TEST_F(SmallDialog, GoWithNothingTickedOpensNoDialog) {
    for (Item& item : view.items) item.checked = false;
    auto dialog = Make();
    EXPECT_EQ(dialog->Run(&frame, QPoint()), 0u);
    EXPECT_EQ(prompter.boxes, std::vector<std::string>{"ファイルが指定されていません"});
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_TRUE(main_hang_up.empty());
}

TEST_F(SmallDialog, ControlsAndTexts) {
    auto dialog = Make();
    EXPECT_EQ(dialog->objectName(), "dlg149");
    EXPECT_EQ(dialog->windowTitle(), "通信状況");
    for (int id : {1128, 1134, 1136, 1009, 1013}) {
        EXPECT_NE(FindControl<QLabel>(dialog.get(), id), nullptr) << id;
    }
    // Each bar is named after its row for a screen reader, as in the main view.
    const std::pair<int, const char*> bars[] = {
        {1129, "ﾌｧｲﾙ 1"}, {1135, "ﾌｧｲﾙ 2"}, {1137, "ﾌｧｲﾙ 3"}, {1004, "ﾄｰﾀﾙ"}};
    for (const auto& [id, name] : bars) {
        QProgressBar* bar = FindControl<QProgressBar>(dialog.get(), id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(dialog_test::AccessibleName(bar), name);
    }
    EXPECT_EQ(FindControl<QPushButton>(dialog.get(), 1011)->text(), "中断(&B)");
    EXPECT_EQ(FindControl<QCheckBox>(dialog.get(), 1121)->text(), "実行後ﾀﾞｲｱﾙｱｯﾌﾟを切断する(&U)");
}

}  // namespace

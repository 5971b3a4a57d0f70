// Pictures of the dialogs of a run, the folder choice, the dial status, the preferences and
// the About box, for the eye: written to screenshots/ in the build folder. Each must be drawn at
// the dialog's size and hold more than its background.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <QTabWidget>

#include "app/preferences.h"
#include "app/ui/about_dlg.h"
#include "app/ui/pref_sheet.h"
#include "dialup/ui/dial_status_dialog.h"
#include "engine/ui/countdown_dialog.h"
#include "engine/ui/log_viewer.h"
#include "engine/ui/overwrite_dialog.h"
#include "engine/ui/password_dialog.h"
#include "engine/ui/small_progress_dialog.h"
#include "reserve/ui/folder_dialog.h"
#include "reserve/ui/input_text_dialog.h"
#include "tests/engine/controller_fakes.h"
#include "tests/ui/accessible_names.h"
#include "tests/ui/modal_answer.h"

using engine::CCountdownDlg;
using engine::CLogViewDlg;
using engine::COverwriteDlg;
using engine::CPasswordDlg;
using engine::CSmallProgressDlg;
using engine::kCountdownYesNoCancel;
using reserve::CFolderDlg;
using reserve::CInputTextDlg;
using reserve::kDriveFixed;
using settings::AppRunState;

namespace {

using namespace controller_fakes;

// Saves the dialog as drawn now; answers the picture.
QImage Save(QWidget& dialog, const char* name) {
    // Shown and given a round of events first, so that pending layout and resizing are done before
    // the picture is taken.
    dialog.show();
    QApplication::processEvents();
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    EXPECT_TRUE(dialog.grab().save(path)) << path.toStdString();
    // The picture is read back from the file, so the caller's checks cover what was really written
    // and not just the widget in memory.
    return QImage(path);
}

// Takes the bottom right pixel as the background and counts the pixels that differ from it,
// looking at every second one in both directions. A dialog of 400 by 300 gives 200 * 150 = 30000
// samples, of which more than 200 must differ. A dialog with something drawn in that corner would
// upset the count.
void ExpectDrawn(QWidget& dialog, const char* name) {
    const QImage image = Save(dialog, name);
    // Equal only at a device pixel ratio of 1, since grab() scales its pixmap by that ratio.
    EXPECT_EQ(image.size(), dialog.size()) << name;
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int other = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) other += image.pixel(x, y) != background;
    }
    EXPECT_GT(other, 200) << name << " is blank";
    // And a screen reader names every control.
    EXPECT_EQ(dialog_test::UnnamedControls(&dialog), std::vector<int>{}) << name;
}

TEST(DialogScreenshots, EveryDialogIsDrawn) {
    // Comes before the first dialog, because Qt widgets cannot be built without a QApplication.
    dialog_test::App();
    COverwriteDlg overwrite("http://example.com/files/archive.zip",
                            "/home/user/ダウンロード/archive.zip");
    ExpectDrawn(overwrite, "dlg147_overwrite.png");
    CPasswordDlg password("secret area (example.com)");
    ExpectDrawn(password, "dlg148_password.png");
    CCountdownDlg countdown(kCountdownYesNoCancel,
                            "正常終了した予約ｾｯﾄ[Daily]を予約ﾘｽﾄから削除しますか", 10);
    ExpectDrawn(countdown, "dlg153_countdown.png");
    CLogViewDlg viewer(
        "[THREAD No.00]\r\n開始： 2026/12/21 09:00:00\r\n"
        "http://example.com/a.zip -> a.zip:     1024/    1024[bytes]      12.50[KB/sec]\r\n",
        {});
    ExpectDrawn(viewer, "dlg133_log_viewer.png");
    // The fakes and the run state are declared ahead of the controller and the dialog that take
    // them, so they are destroyed after both.
    FakeView view;
    FakePrompter prompter;
    FakeSteps steps;
    AppRunState app;
    engine::DownloadController controller(view, prompter, steps, app,
                                          std::make_shared<engine::MessageQueue>(), nullptr,
                                          std::make_shared<engine::CDownloadRun>());
    CSmallProgressDlg small(view, controller, app, nullptr);
    ExpectDrawn(small, "dlg149_small_progress.png");
    CFolderDlg folder("/usr", "", nullptr, {{"/", kDriveFixed}});
    ExpectDrawn(folder, "dlg130_folder.png");
    CInputTextDlg input;
    ExpectDrawn(input, "dlg152_input_text.png");
    dialup::CDialStatusDlg status("モバイル回線", nullptr);
    status.SetText("ユーザー名とパスワードを検証中...");
    ExpectDrawn(status, "dlg154_dial_status.png");
}

TEST(DialogScreenshots, EveryPreferencePageAndTheAboutBoxAreDrawn) {
    dialog_test::App();
    settings::AppSettings settings;
    // Matches one of the two connection names handed to the sheet below.
    settings.RasDefaultEntry = "モバイル回線";
    FakePrompter prompter;
    app::CPrefSheet sheet(settings, app::CopyIn(settings, true, true), {"モバイル回線", "VPN 会社"},
                          prompter, nullptr);
    // Listed in tab order: the page at index i is saved under names[i], so a page added or moved
    // needs the same change here.
    const char* const names[] = {"dlg134_pref_extract.png",   "dlg135_pref_manual.png",
                                 "dlg136_pref_save.png",      "dlg137_pref_dialup.png",
                                 "dlg138_pref_download.png",  "dlg139_pref_other.png",
                                 "dlg140_pref_file_types.png"};
    // An assertion that ends the test, because the loop runs to the tab count and would read past
    // the seven names if there were more.
    ASSERT_EQ(sheet.tabs()->count(), 7);
    for (int i = 0; i < sheet.tabs()->count(); ++i) {
        // Controls on a page that is not current are not visible to the sheet and are skipped by
        // the name check, so each page has to be brought to the front to be covered.
        sheet.tabs()->setCurrentIndex(i);
        ExpectDrawn(sheet, names[i]);
    }
    app::CAboutDlg about(nullptr);
    ExpectDrawn(about, "dlg100_about.png");
}

}  // namespace

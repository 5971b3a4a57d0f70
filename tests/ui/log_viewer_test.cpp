// The log viewer: its size rules, covering its placement window, and the save.
#include "engine/ui/log_viewer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "platform/ui/control_id.h"
#include "strings/string_table.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_support.h"

using engine::CLogViewDlg;
using engine::LogViewOptions;
using engine::SaveFileRequest;
using platform::FindControl;

namespace {

// Builds viewers from a text and LogViewOptions, finds their controls by number and compares
// geometry, captions and saved files with fixed expectations. The fixture's constructor calls
// App() because Qt needs its application object before the first QWidget. A save runs from the
// button or Save() through the replaceable chooser, which receives a SaveFileRequest and returns a
// path, to a file that ReadBytes loads back. One test instead starts the program and opens the
// viewer by its log command. Where a modal window will appear, its answer is registered before the
// call that opens it.
class LogViewer : public ::testing::Test {
protected:
    LogViewer() { dialog_test::App(); }
};

// Binary mode keeps \r\n distinct from \n on every platform; a file that cannot be opened reads as
// an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(LogViewer, ControlsFollowTheWindowSizeAndStayAboveTheMinimum) {
    QWidget main;
    // The parent is declared before the viewer so that the viewer is destroyed first; a parent
    // going first would delete a child that lives on the stack.
    CLogViewDlg viewer("log", {}, &main);
    viewer.show();
    auto* edit = FindControl<QPlainTextEdit>(&viewer, 1021);
    auto* save = FindControl<QPushButton>(&viewer, 1022);
    auto* close = FindControl<QPushButton>(&viewer, 2);
    ASSERT_TRUE(edit && save && close);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(save->text(), "ログ保存(&S)...");
    EXPECT_EQ(close->text(), "閉じる(&C)");
    EXPECT_TRUE(close->isDefault());
    // Taken before any resize, so the cases below also prove that the buttons keep their size and
    // only move.
    const QSize save_size = save->size(), close_size = close->size();

    // The last case asks for 300 x 200 and must be held at the 510 x 430 minimum.
    struct Case {
        QSize asked, expected;
    } cases[] = {{{510, 430}, {510, 430}}, {{900, 700}, {900, 700}}, {{300, 200}, {510, 430}}};
    for (const Case& c : cases) {
        viewer.resize(c.asked);
        const int w = c.expected.width(), h = c.expected.height();
        EXPECT_EQ(viewer.size(), c.expected);
        EXPECT_EQ(edit->geometry(), QRect(8, 8, w - 16, h - 48));
        // Centred, then shifted 8 to the left: a button 100 wide in a window of 510 starts at (510
        // - 100 - 16) / 2 = 197.
        EXPECT_EQ(
            save->geometry(),
            QRect(QPoint((w - save_size.width() - 16) / 2, h - save_size.height() - 8), save_size));
        EXPECT_EQ(
            close->geometry(),
            QRect(QPoint(w - close_size.width() - 8, h - close_size.height() - 8), close_size));
    }
}

TEST_F(LogViewer, CoversThePlacementWindowOrTheParent) {
    QWidget main, other;
    main.setGeometry(40, 50, 800, 600);
    other.setGeometry(120, 80, 640, 520);
    main.show();
    other.show();
    // Without a placement window the viewer falls back to its parent. The two windows differ in
    // position and size, so covering the wrong one fails.
    for (QWidget* placement : {static_cast<QWidget*>(nullptr), &other}) {
        LogViewOptions options;
        options.placement = placement;
        CLogViewDlg viewer("log", options, &main);
        viewer.show();
        EXPECT_EQ(viewer.frameGeometry(), (placement ? placement : &main)->frameGeometry());
    }
}

TEST_F(LogViewer, CaptionAndHiddenSaveButton) {
    LogViewOptions options;
    EXPECT_EQ(CLogViewDlg("", options).windowTitle(), "ログ表示");
    options.caption = "ファイルリスト表示";
    options.show_save = false;
    CLogViewDlg viewer("", options);
    EXPECT_EQ(viewer.windowTitle(), "ファイルリスト表示");
    // isHidden() reports the button's own state, so the viewer need not be shown for this check.
    EXPECT_TRUE(FindControl<QPushButton>(&viewer, 1022)->isHidden());
}

class LogBeforeAnyRun : public ui_test::ProgramTest {};

// The main window's log command before any run: an empty page that says so.
TEST_F(LogBeforeAnyRun, SaysThereIsNoLogYet) {
    ASSERT_TRUE(Start());
    std::string text, placeholder;
    // OnLog() returns only after the viewer closes, so the lambda copies out both texts while the
    // edit still exists.
    dialog_test::AnswerNextModal([&](QWidget* viewer) {
        auto* edit = FindControl<QPlainTextEdit>(viewer, 1021);
        text = edit->toPlainText().toStdString();
        placeholder = edit->placeholderText().toStdString();
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
        // Saving an image does not create missing folders.
        QDir().mkpath(folder);
        EXPECT_TRUE(viewer->grab().save(folder + "/dlg133_no_log_yet.png"));
        viewer->close();
    });
    view().OnLog();
    EXPECT_EQ(text, "");
    EXPECT_EQ(placeholder, strings::Load(9511));
}

// The save writes the bytes it was given, not the edit's rendering of them: line ends,
// Japanese text and bytes that are not UTF-8 stay as they are, and a longer file is cut.
TEST_F(LogViewer, SaveWritesTheExactBytesOverAnOldFile) {
    testing_support::TempDir dir;
    const std::string path = dir.str() + "/saved.log";
    // The temporary stream is closed at the end of this statement, so all 4096 bytes are on disk
    // before the first save. Any left behind the shorter log would show that the file was not cut.
    std::ofstream(path) << std::string(4096, 'x');
    // Mixes \r\n with a bare \n, and \xff\xfe is invalid UTF-8, so a round trip through QString
    // would change the bytes.
    const std::string text = "[THREAD No.00]\r\nhttp://h/a -> a.zip: 終了\r\n\xff\xfe end\n";
    struct Case {
        bool html;
        QStringList filters;
        const char* start;
        const char* suffix;
    } cases[] = {
        {false, {"ログファイル(*.log)", "すべてのファイル(*.*)"}, "*.log", "log"},
        {true, {"HTMLファイル(*.html)", "すべてのファイル(*.*)"}, "*.html", "html"},
    };
    for (const Case& c : cases) {
        LogViewOptions options;
        options.html = c.html;
        CLogViewDlg viewer(text, options);
        SaveFileRequest asked;
        // Stands in for the file dialog: it keeps the request for the checks below and names the
        // existing file without asking about overwriting.
        viewer.chooser = [&](QWidget*, const SaveFileRequest& r) {
            asked = r;
            return QString::fromStdString(path);
        };
        FindControl<QPushButton>(&viewer, 1022)->click();
        EXPECT_EQ(ReadBytes(path), text);
        EXPECT_EQ(asked.title, "ログの保存");
        EXPECT_EQ(asked.filters, c.filters);
        EXPECT_EQ(asked.start, c.start);
        EXPECT_EQ(asked.default_suffix, c.suffix);
        EXPECT_TRUE(asked.confirm_overwrite);
    }
}

TEST_F(LogViewer, CancelledSaveWritesNothingAndAFailureIsShown) {
    testing_support::TempDir dir;
    CLogViewDlg viewer("text", {});
    // An empty path is how the chooser reports a cancel.
    viewer.chooser = [](QWidget*, const SaveFileRequest&) { return QString(); };
    viewer.Save();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // The folder "missing" is never created, so opening the file fails with the system's "No such
    // file or directory".
    viewer.chooser = [&](QWidget*, const SaveFileRequest&) {
        return QString::fromStdString(dir.str() + "/missing/saved.log");
    };
    QString shown;
    dialog_test::AnswerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A failed ASSERT leaves only this lambda; the test body goes on to the comparison of
        // shown.
        ASSERT_NE(box, nullptr);
        shown = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        box->accept();
    });
    viewer.Save();
    EXPECT_EQ(shown,
              QStringLiteral("ファイルまたはフォルダがありません (No such file or directory)"));
}

}  // namespace

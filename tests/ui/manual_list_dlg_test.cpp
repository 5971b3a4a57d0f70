// The manual list dialog (141) alone and through the main view's buttons.
#include "extract/ui/manual_list_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "extract/serial_list.h"
#include "extract/ui/extract_page.h"
#include "extract/ui/extract_sheet.h"
#include "extract/wizard_rules.h"
#include "settings/settings.h"
#include "tests/support/peers.h"
#include "tests/ui/accessible_names.h"
#include "tests/ui/ui_support.h"

using extract::CManualListDlg;
using platform::FindControl;

namespace {

// Puts the four inputs in as a user's entries would stand. It takes a plain QWidget, so the same
// helper serves a dialog built in the test and the one the main view opens. In the combo boxes
// setCurrentText changes the edit text and adds nothing to the drop-down list.
void Fill(QWidget* dialog, const char* base, const char* pattern, const char* start,
          const char* end) {
    FindControl<QComboBox>(dialog, 1000)->setCurrentText(QString::fromUtf8(base));
    FindControl<QComboBox>(dialog, 1001)->setCurrentText(QString::fromUtf8(pattern));
    FindControl<QLineEdit>(dialog, 1002)->setText(QString::fromUtf8(start));
    FindControl<QLineEdit>(dialog, 1003)->setText(QString::fromUtf8(end));
}

// The dialogs keep working on these settings, as the history test shows. Tests therefore build
// them as locals in the body, where they are destroyed before the fixture's members.
class ManualListTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed.
    void SetUp() override { ui_test::App(); }
    settings::AppSettings settings;
    ui_test::TestPrompter prompter;
};

TEST_F(ManualListTest, OpensWithTheSettingsHistoriesAndTips) {
    settings.RecentBaseURLs = {"http://a/", "http://b/"};
    settings.ManualAppend = 1;
    CManualListDlg dialog(settings, prompter);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "手動リスト設定");
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(FindControl<QComboBox>(&dialog, 1000)->count(), 2);
    EXPECT_EQ(FindControl<QComboBox>(&dialog, 1000)->currentText().toStdString(), "http://");
    EXPECT_EQ(FindControl<QComboBox>(&dialog, 1001)->currentText().toStdString(), "%02d.jpg");
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1003)->text().toStdString(), "52");
    EXPECT_TRUE(FindControl<QCheckBox>(&dialog, 1181)->isChecked());
    EXPECT_EQ(FindControl<QWidget>(&dialog, 1000)->toolTip().toStdString(),
              "正式なURLの内、ファイル名を除いた部分を指定してください");
    EXPECT_EQ(FindControl<QWidget>(&dialog, 1024)->toolTip().toStdString(),
              "現在の設定からダウンロード予定のファイル一覧を表示します");
    // Digits only.
    QLineEdit* start = FindControl<QLineEdit>(&dialog, 1002);
    start->clear();
    // Key events are used because a field can turn down single characters there, while setText
    // puts its text in unfiltered. The "a" is dropped, leaving 12.
    QTest::keyClicks(start, "1a2");
    EXPECT_EQ(start->text().toStdString(), "12");
    dialog.resize(420, 220);
    dialog.show();
    QApplication::processEvents();
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    // save() does not create directories and would answer false if the folder were absent.
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog.grab().save(folder + "/dlg141_manual_list.png"));
    EXPECT_EQ(dialog_test::UnnamedControls(&dialog), std::vector<int>{});
}

TEST_F(ManualListTest, PreviewShowsTheListInTheViewer) {
    CManualListDlg dialog(settings, prompter);
    Fill(&dialog, "http://host/pics", "%02d.jpg", "1", "3");
    std::string caption, text;
    // Armed before the click, because the click runs the viewer's own event loop and comes back
    // after the viewer has closed. That also keeps the by-reference captures valid.
    dialog_test::AnswerNextModal([&](QWidget* viewer) {
        caption = viewer->windowTitle().toStdString();
        text = FindControl<QPlainTextEdit>(viewer, 1021)->toPlainText().toStdString();
        // Closing the viewer is what lets click() below return.
        static_cast<QDialog*>(viewer)->reject();
    });
    FindControl<QPushButton>(&dialog, 1024)->click();
    EXPECT_EQ(caption, "ファイルリスト表示");
    const std::string dashes(62, '-');
    EXPECT_EQ(text, "ダウンロード予定ファイルの一覧\n" + dashes +
                        "\nhttp://host/pics/01.jpg\nhttp://host/pics/02.jpg\n"
                        "http://host/pics/03.jpg\n" +
                        dashes + "\n合計： 3ファイルの予定です\n");
    EXPECT_EQ(FindControl<QComboBox>(&dialog, 1000)->currentText().toStdString(),
              "http://host/pics/");
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(ManualListTest, MessagesComeInEachCommandsOrder) {
    struct Case {
        const char* pattern;
        const char* start;
        const char* end;
        std::string preview, ok;  // the whole message each shows
    };
    // The first case holds two errors at once, an unusable conversion and a reversed range, so it
    // shows which check comes first: the preview reports the conversion, OK reports the range. The
    // other two hold one error, and both buttons report the same. Note that %s counts as no
    // conversion.
    const Case cases[] = {
        {"%s.jpg", "5", "4", extract::kNoConversionMessage, extract::kRangeMessage},
        {"img.jpg", "1", "2", extract::kNoConversionMessage, extract::kNoConversionMessage},
        {"%02d.jpg", "5", "4", extract::kRangeMessage, extract::kRangeMessage},
    };
    for (const Case& c : cases) {
        CManualListDlg dialog(settings, prompter);
        dialog.show();
        Fill(&dialog, "http://h", c.pattern, c.start, c.end);
        // The prompter is shared by the cases. Without this the second case would find the first
        // one's messages still in front of its own.
        prompter.asked.clear();
        FindControl<QPushButton>(&dialog, 1024)->click();
        FindControl<QPushButton>(&dialog, 1)->click();
        ASSERT_EQ(prompter.asked.size(), 2u) << c.pattern;
        EXPECT_EQ(prompter.asked[0], c.preview) << c.pattern;
        EXPECT_EQ(prompter.asked[1], c.ok) << c.pattern;
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays with the input";
    }
}

TEST_F(ManualListTest, OkBuildsTheListAndUpdatesTheHistories) {
    // The base used below is already second in the history. It must move to the front and not
    // appear twice, and it is matched after the slash is added, since the test enters it without
    // one.
    settings.RecentBaseURLs = {"http://other/", "http://host/pics/"};
    CManualListDlg dialog(settings, prompter);
    dialog.show();
    Fill(&dialog, "http://host/pics", "%03d.png", "7", "8");
    FindControl<QPushButton>(&dialog, 1)->click();
    // result() gives the list of URLs here, not the integer code of QDialog::result(). The width
    // in %03d turns 7 and 8 into 007 and 008.
    EXPECT_EQ(dialog.result(),
              (std::vector<std::string>{"http://host/pics/007.png", "http://host/pics/008.png"}));
    EXPECT_EQ(settings.RecentBaseURLs,
              (std::vector<std::string>{"http://host/pics/", "http://other/"}));
    EXPECT_EQ(settings.RecentBaseFilenames.front(), "%03d.png");
}

TEST_F(ManualListTest, DropSplitsTheUrl) {
    CManualListDlg dialog(settings, prompter);
    dialog.show();
    struct Case {
        const char* url;
        const char* base;
        const char* pattern;
        const char* selected;
    };
    // The order matters, because one dialog serves both cases. The second URL has no file name, so
    // it expects the pattern that the first drop left behind.
    const Case cases[] = {
        {"http://host/a/img023.jpg", "http://host/a/", "img023.jpg", "023"},
        {"http://host/", "http://host/", "img023.jpg", ""},  // the pattern stays
    };
    for (const Case& c : cases) {
        QMimeData data;
        // Entries of text/uri-list end with a carriage return and line feed.
        data.setData("text/uri-list", QByteArray(c.url) + "\r\n");
        EXPECT_TRUE(dialog_test::Drop(&dialog, data));
        auto* pattern = FindControl<QComboBox>(&dialog, 1001);
        EXPECT_EQ(FindControl<QComboBox>(&dialog, 1000)->currentText().toStdString(), c.base);
        EXPECT_EQ(pattern->currentText().toStdString(), c.pattern);
        // After a file name is dropped, its digits are selected, ready to be replaced by a
        // conversion. A case with no expected selection skips the check.
        if (*c.selected) {
            EXPECT_EQ(pattern->lineEdit()->selectedText().toStdString(), c.selected);
        }
    }
}

// A browser's link (a URL list and its text) dropped over a field is the dialog's drop, not
// text typed into the field.
TEST_F(ManualListTest, DropOverAnyFieldIsTheDialogs) {
    for (int id : {1000, 1001, 1002, 1003}) {
        SCOPED_TRACE(id);
        CManualListDlg dialog(settings, prompter);
        dialog.show();
        QMimeData data;
        data.setData("text/uri-list", "http://host/b/p7.gif\r\n");
        data.setText("http://host/b/p7.gif");
        // A combo box is covered by its inner edit field, so a drag reaches that field first.
        // DropTargetOf picks it, or the control itself for a plain line edit.
        EXPECT_TRUE(
            dialog_test::Drop(dialog_test::DropTargetOf(FindControl<QWidget>(&dialog, id)), data));
        EXPECT_EQ(FindControl<QComboBox>(&dialog, 1000)->currentText().toStdString(),
                  "http://host/b/");
        EXPECT_EQ(FindControl<QComboBox>(&dialog, 1001)->currentText().toStdString(), "p7.gif");
        // Both numbers keep their opening values. Had a field taken the drop as text, the URL
        // would stand in one of the boxes.
        EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1002)->text().toStdString(), "1");
        EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1003)->text().toStdString(), "52");
    }
}

// The main view's two buttons, with their windows answered as a user would.
class ListButtonsTest : public ui_test::ProgramTest {};

TEST_F(ListButtonsTest, ManualListReplacesOrAppendsWithoutDuplicates) {
    ASSERT_TRUE(Start());
    for (bool append : {true, false}) {
        list().clear();
        // The held row differs from the first new URL in case alone. The false flag keeps it out
        // of the first number of the total shown in 1043.
        list().AppendRow("HTTP://HOST/P/01.JPG", "", false);
        dialog_test::AnswerNextModal([append](QWidget* dialog) {
            Fill(dialog, "http://host/p", "%02d.jpg", "1", "2");
            // Set outright and not clicked, since the box opens in the state that ManualAppend
            // gives it.
            FindControl<QCheckBox>(dialog, 1181)->setChecked(append);
            FindControl<QPushButton>(dialog, 1)->click();
        });
        // A disabled button ignores click(), and the answer armed above would then wait for a
        // window until the hang bound.
        ASSERT_TRUE(Control(1180)->isEnabled());
        Control<QPushButton>(1180)->click();
        if (append) {
            // Appending skips 01.jpg as a duplicate and leaves the old row's spelling and mark
            // untouched, so 1 of 2 is counted. Replacing also ends with two rows, but both are new
            // and marked.
            ASSERT_EQ(list().Count(), 2);
            EXPECT_EQ(list().Url(0), "HTTP://HOST/P/01.JPG");
            EXPECT_EQ(list().Url(1), "http://host/p/02.jpg");
            EXPECT_EQ(Text(1043), "総数 = 1/2");
        } else {
            ASSERT_EQ(list().Count(), 2);
            EXPECT_EQ(list().Url(0), "http://host/p/01.jpg");
            EXPECT_EQ(Text(1043), "総数 = 2/2");
        }
    }
}

TEST_F(ListButtonsTest, ExtractionAppendsWhatTheListDoesNotHold) {
    testing_support::TempDir root;
    // The page alone is written, not the two pictures: the links are enough for the list.
    testing_support::WriteFile(root.path() / "index.html",
                               "<a href=\"a.jpg\">A</a><a href=\"b.jpg\">B</a>");
    testing_support::NginxPeer web(root.path());
    ASSERT_TRUE(Start());
    // Same address as the page's first link except for case, so b.jpg is the one URL left to
    // append.
    list().AppendRow("HTTP://127.0.0.1:" + std::to_string(web.http_port()) + "/A.JPG", "", true);
    const std::string page = web.http_url() + "/index.html";
    dialog_test::AnswerNextModal([page](QWidget* window) {
        auto* sheet = static_cast<extract::CExtractSheet*>(window);
        FindControl<QComboBox>(sheet->Page(extract::kPageUrl), 1044)
            ->setCurrentText(QString::fromStdString(page));
        FindControl<QPushButton>(sheet, extract::CExtractSheet::kNextId)->click();
        // The file page may come up some turns of the event loop after Next, so Finish is clicked
        // once the sheet has arrived there. The captured pointer stays good because the sheet is
        // open until that click.
        dialog_test::OnceTrue(
            [sheet] { return sheet->current_page() == extract::kPageSelFile; },
            [sheet] {
                FindControl<QPushButton>(sheet, extract::CExtractSheet::kFinishId)->click();
            });
    });
    ASSERT_TRUE(Control(1040)->isEnabled());
    Control<QPushButton>(1040)->click();
    ASSERT_EQ(list().Count(), 2);
    EXPECT_EQ(list().Url(1), web.http_url() + "/b.jpg");
    // The note of an extracted row is the text of its link.
    EXPECT_EQ(list().Note(1), "B");
    EXPECT_EQ(Text(1043), "総数 = 2/2");
}

}  // namespace

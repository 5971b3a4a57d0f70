// Long URLs and paths in the run's questions and messages: no dialog wider than the screen,
// every button shown, a long field elided with its whole text in the tool tip, a long
// message wrapped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <functional>
#include <memory>

#include "dialup/ui/dial_status_dialog.h"
#include "engine/prompter.h"
#include "engine/ui/countdown_dialog.h"
#include "engine/ui/message_box.h"
#include "engine/ui/overwrite_dialog.h"
#include "engine/ui/password_dialog.h"
#include "engine/ui/url_list_ctrl.h"
#include "platform/ui/control_id.h"
#include "platform/ui/long_text.h"
#include "reserve/ui/input_text_dialog.h"
#include "reserve/ui/new_list_dlg.h"
#include "tests/ui/modal_answer.h"

using platform::CElidedLabel;
using platform::FindControl;

namespace {

// An 800-character percent-encoded Japanese path.
QString LongUrl() {
    // 22 characters of scheme and host, 86 x 9 = 774 of escapes and 4 of suffix make the 800.
    // There is no space anywhere for a line to wrap at.
    return QStringLiteral("http://127.0.0.1:8080/") + QStringLiteral("%E5%86%99").repeated(86) +
           QStringLiteral(".jpg");
}

// The two checks are static so that a lambda without captures, such as the one that answers the
// message box, can call them too.
class LongText : public ::testing::Test {
protected:
    LongText() { dialog_test::App(); }

    // The dialog as shown: inside the screen's width, its buttons whole within it.
    static void ExpectFits(QWidget* dialog) {
        dialog->show();
        // Lets the pending show and layout events run, so that the geometry read below is the
        // final one.
        QApplication::processEvents();
        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_LE(dialog->frameGeometry().width(), screen.width())
            << dialog->objectName().toStdString();
        int buttons = 0;
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            // Hidden buttons may lie anywhere, so only those the user can see are measured.
            if (!b->isVisible()) continue;
            ++buttons;
            // A button's own position is relative to its direct parent, which may be a nested
            // container, so it is mapped to the dialog before the comparison.
            EXPECT_TRUE(dialog->rect().contains(QRect(b->mapTo(dialog, QPoint()), b->size())))
                << b->text().toStdString();
        }
        // Without this, a dialog with no visible button would pass the loop unchecked.
        EXPECT_GT(buttons, 0);
    }
    static void ExpectElided(QWidget* dialog, int id, const QString& whole) {
        auto* label = FindControl<CElidedLabel>(dialog, id);
        ASSERT_NE(label, nullptr) << id;
        EXPECT_EQ(label->toolTip(), whole);
        // Measured in the label's own font: the shortened text must fit the space the label really
        // has. The ellipsis check below rules out a label that fits because it grew to hold the
        // whole text.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width());
        EXPECT_TRUE(label->text().contains(QStringLiteral("…"))) << id;
    }
};

TEST_F(LongText, OverwriteQuestionElidesUrlAndPath) {
    const QString path = QStringLiteral("/home/user/ダウンロード/") + QString("写").repeated(200);
    engine::COverwriteDlg dialog(LongUrl(), path);
    ExpectFits(&dialog);
    ExpectElided(&dialog, 1064, LongUrl());
    ExpectElided(&dialog, 1067, path);
    // Eliding concerns the display only: path() must still return the full path, or the download
    // would go to a shortened name.
    EXPECT_EQ(dialog.path(), path);
}

TEST_F(LongText, PasswordQuestionElidesTheResource) {
    // 500 characters of realm and the 800 of the URL, with the brackets and space between them,
    // make 1303.
    const QString resource = QString("realm").repeated(100) + " (" + LongUrl() + ")";
    engine::CPasswordDlg dialog(resource);
    ExpectFits(&dialog);
    ExpectElided(&dialog, 1069, resource);
}

TEST_F(LongText, CountdownAndMessageBoxWrapTheirMessage) {
    const QString message = "ファイルが書き込めませんでした\n" + LongUrl();
    engine::CCountdownDlg countdown(engine::kCountdownOk, message, 10);
    ExpectFits(&countdown);
    auto* text = FindControl<QLabel>(&countdown, 1114);
    // The height the wrapped text needs at the label's width must not exceed the height it got, or
    // the last lines would be cut off.
    EXPECT_LE(text->heightForWidth(text->width()), text->height());
    // Zero-width spaces mark the places where a long run may break. With them taken out, the
    // message must be unchanged; remove() works on the returned copy, not on the label.
    EXPECT_EQ(text->text().remove(QChar(0x200B)), message);

    // Prepared first, since ShowMessageBox() blocks until the box is answered.
    dialog_test::AnswerNextModal([](QWidget* box) {
        ExpectFits(box);
        static_cast<QDialog*>(box)->accept();
    });
    engine::ShowMessageBox(nullptr, message, engine::msgbox::kYesNoCancel);
}

// A short message, a question or a dial under a window manager keeps its caption whole:
// the window is as wide as the caption, the bar's icon and buttons need.
TEST_F(LongText, SmallWindowsShowTheirCaptionWhole) {
    auto expect_caption_fits = [](QWidget* window) {
        window->show();
        QApplication::processEvents();
        const QString caption = window->windowTitle();
        EXPECT_GT(platform::CaptionWidth(window), window->fontMetrics().horizontalAdvance(caption));
        EXPECT_GE(window->width(), platform::CaptionWidth(window)) << caption.toStdString();
    };
    dialog_test::AnswerNextModal([&](QWidget* box) {
        EXPECT_EQ(box->windowTitle(), "Rakuda");
        expect_caption_fits(box);
        static_cast<QDialog*>(box)->accept();
    });
    engine::ShowMessageBox(nullptr, "すべて正常終了", engine::msgbox::kIconInformation);

    engine::CCountdownDlg countdown(engine::kCountdownOk, "OK", 5);
    expect_caption_fits(&countdown);
    dialup::CDialStatusDlg dial("モバイル回線", nullptr);
    expect_caption_fits(&dial);
    reserve::CInputTextDlg input;
    input.setWindowTitle("ログファイルへのコメント入力");
    expect_caption_fits(&input);
    reserve::CNewListDlg new_list;
    expect_caption_fits(&new_list);
}

// The pages of one site in a URL list (the wizard's, the main view's, a reserve set's): the
// column leaves out the middle, and a cut URL shows whole in its tool tip.
TEST_F(LongText, UrlListsCutLongUrlsInTheMiddle) {
    engine::CUrlListCtrl list;
    list.resize(400, 300);
    list.setColumnWidth(0, 400 * 7 / 11);
    const QString site = "http://www.example.com/debian-reference/ja/";
    const QString longer = site + "ch02.ja.html#_the_debian_package_management_tools";
    list.AppendRow(longer.toStdString(), "", true);
    list.AppendRow("http://a.jp/", "", true);
    list.show();
    QApplication::processEvents();
    EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
    auto at = [&](int row) { return list.RowRect(row).center(); };
    EXPECT_EQ(list.CutUrlAt(at(0)), longer);
    EXPECT_EQ(list.CutUrlAt(at(1)), "");
    list.setColumnWidth(0, list.fontMetrics().horizontalAdvance(longer) + 100);
    EXPECT_EQ(list.CutUrlAt(at(0)), "");
}

TEST(BreakableText, BreaksOnlyLongRuns) {
    EXPECT_EQ(platform::BreakableText("a b c"), "a b c");
    const QString run(40, 'x');
    EXPECT_EQ(platform::BreakableText(run), QString(32, 'x') + QChar(0x200B) + QString(8, 'x'));
}

}  // namespace

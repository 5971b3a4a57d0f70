// The dialogs of a run: overwrite confirmation, password prompt, countdown confirmation
// and the program's message box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "engine/prompter.h"
#include "engine/ui/countdown_dialog.h"
#include "engine/ui/message_box.h"
#include "engine/ui/overwrite_dialog.h"
#include "engine/ui/password_dialog.h"
#include "platform/ui/control_id.h"
#include "tests/ui/modal_answer.h"

using engine::CCountdownDlg;
using engine::COverwriteDlg;
using engine::CPasswordDlg;
using engine::kCountdownOk;
using engine::kCountdownYesNo;
using engine::kCountdownYesNoCancel;
using engine::kOverwriteAll;
using engine::kOverwriteSkip;
using engine::kOverwriteYes;
using engine::SaveFileRequest;
using engine::ShowMessageBox;
using platform::FindControl;

namespace {

// One expected control: its id in the dialog and its label in UTF-8, with the "&" that marks the
// access key counted as part of the text.
struct Control {
    int id;
    const char* text;
};

// Looks the control up by id and type. A missing one is recorded as a failure but does not stop
// the test, and the null pointer is still returned, so a caller that goes on to use the result has
// to check it first, as ExpectButtons and Click do.
template <class W>
W* Get(const QWidget& dialog, int id) {
    W* widget = FindControl<W>(&dialog, id);
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
}

void ExpectButtons(const QDialog& dialog, std::initializer_list<Control> buttons) {
    for (const Control& c : buttons) {
        QAbstractButton* b = Get<QAbstractButton>(dialog, c.id);
        if (b) {
            EXPECT_EQ(b->text(), QString::fromUtf8(c.text)) << "control " << c.id;
        }
    }
}

// click() runs the connected slots before it returns, so a test can read the dialog's result on
// the very next line. Qt ignores the call on a disabled button.
void Click(const QDialog& dialog, int id) {
    if (QAbstractButton* b = Get<QAbstractButton>(dialog, id)) b->click();
}

class RunDialogs : public ::testing::Test {
protected:
    // Qt requires the application object before the first widget, and the fixture's constructor
    // runs ahead of each test body, where the dialogs are built.
    RunDialogs() { dialog_test::App(); }
};

// ---------------------------------------------------------------------------------------
// Overwrite confirmation

TEST_F(RunDialogs, OverwriteShowsUrlPathAndButtons) {
    COverwriteDlg dialog("http://h/a.zip", "/save/a.zip");
    EXPECT_EQ(dialog.objectName(), "dlg147");
    EXPECT_EQ(dialog.windowTitle(), "ファイルの上書き確認");
    EXPECT_EQ(Get<QLabel>(dialog, 1064)->text(), "http://h/a.zip");
    EXPECT_EQ(Get<QLabel>(dialog, 1067)->text(), "/save/a.zip");
    ExpectButtons(dialog, {{6, "はい(&Y)"},
                           {1063, "すべて上書きする(&A)"},
                           {7, "いいえ(&N)"},
                           {2, "スキップする(&S)"}});
    // The default button is the one Enter presses when no other button has the focus.
    EXPECT_TRUE(Get<QPushButton>(dialog, 6)->isDefault());
}

TEST_F(RunDialogs, OverwriteAnswers) {
    // One row is one way to leave the dialog, or to fail to leave it. For example, {7,
    // "/other/b.zip"} presses "いいえ", has the chooser name another file, and expects the answer
    // kOverwriteYes with the new path.
    struct Case {
        int button;          // 0: the cancel key
        const char* chosen;  // what the chooser of "いいえ(&N)" answers
        int answer;          // -1: the dialog is still open
        const char* path;
    } cases[] = {
        {6, "", kOverwriteYes, "/save/a.zip"},
        {1063, "", kOverwriteAll, "/save/a.zip"},
        {2, "", kOverwriteSkip, "/save/a.zip"},
        {0, "", kOverwriteSkip, "/save/a.zip"},
        {7, "/other/b.zip", kOverwriteYes, "/other/b.zip"},
        {7, "", -1, "/save/a.zip"},  // the chooser cancelled: the question stays open
    };
    for (const Case& c : cases) {
        COverwriteDlg dialog("http://h/a.zip", "/save/a.zip");
        // The dialog has to be shown, because isVisible() is what tells an open question from an
        // answered one below. Without this the row with answer -1 would fail.
        dialog.show();
        SaveFileRequest asked;
        // Stands in for the file chooser, so no second window opens. It keeps the request for the
        // checks below and answers the row's text; an empty string means the user cancelled.
        dialog.chooser = [&](QWidget*, const SaveFileRequest& r) {
            asked = r;
            return QString::fromUtf8(c.chosen);
        };
        // QDialog calls reject() when Escape is pressed. The expected answer is the same as for
        // button 2.
        if (c.button == 0) {
            dialog.reject();
        } else {
            Click(dialog, c.button);
        }
        // Negative answers are no result codes: for -1 the dialog must still be visible, and
        // result() is not looked at.
        EXPECT_EQ(dialog.isVisible(), c.answer < 0) << "button " << c.button;
        if (c.answer >= 0) {
            EXPECT_EQ(dialog.result(), c.answer) << "button " << c.button;
        }
        // The path changes only in the row where the chooser names a file. A cancelled chooser
        // must leave "/save/a.zip" in place.
        EXPECT_EQ(dialog.path(), c.path) << "button " << c.button;
        // The chooser must start from the path in question, and its request must have
        // confirm_overwrite off.
        if (c.button == 7) {
            EXPECT_EQ(asked.title, "ファイルの保存");
            EXPECT_EQ(asked.filters, QStringList{"すべてのファイル(*.*)"});
            EXPECT_EQ(asked.start, "/save/a.zip");
            EXPECT_FALSE(asked.confirm_overwrite);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Password prompt

TEST_F(RunDialogs, PasswordOkReturnsBothTextsCancelReturnsNothing) {
    // The three ways out: OK (1), the cancel button (2) and the cancel key (0). Each pass builds a
    // new dialog, so both fields must start out empty every time.
    for (int button : {1, 2, 0}) {
        CPasswordDlg dialog("secret area (h.example)");
        EXPECT_EQ(dialog.windowTitle(), "ネットワーク パスワードの入力");
        EXPECT_EQ(Get<QLabel>(dialog, 1069)->text(), "secret area (h.example)");
        QLineEdit* user = Get<QLineEdit>(dialog, 1070);
        QLineEdit* password = Get<QLineEdit>(dialog, 1071);
        EXPECT_TRUE(user->text().isEmpty() && password->text().isEmpty());
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        ExpectButtons(dialog, {{1, "OK"}, {2, "ｷｬﾝｾﾙ"}});
        // The name is not ASCII and the password holds a symbol and a blank; both must come back
        // unchanged.
        user->setText("ユーザー");
        password->setText("p@ss word");
        if (button == 0) {
            dialog.reject();
        } else {
            Click(dialog, button);
        }
        EXPECT_EQ(dialog.result(), button == 1 ? engine::msgbox::kIdOk : engine::msgbox::kIdCancel);
        if (button == 1) {
            EXPECT_EQ(dialog.user(), "ユーザー");
            EXPECT_EQ(dialog.password(), "p@ss word");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Countdown confirmation

TEST_F(RunDialogs, CountdownButtonsOfEachMode) {
    // The buttons a mode shows, and the answer each gives. In kCountdownOk the single button is id
    // 7, which otherwise means No: there it reads "OK" and answers kIdOk. The bare mode 1 expects
    // the same three buttons as kCountdownYesNoCancel.
    struct Case {
        int mode;
        std::vector<int> shown;
        std::vector<std::pair<int, int>> answers;  // button, answer
    } cases[] = {
        {kCountdownOk, {7}, {{7, engine::msgbox::kIdOk}}},
        {kCountdownYesNo, {6, 7}, {{6, engine::msgbox::kIdYes}, {7, engine::msgbox::kIdNo}}},
        {kCountdownYesNoCancel,
         {6, 7, 2},
         {{6, engine::msgbox::kIdYes}, {7, engine::msgbox::kIdNo}, {2, engine::msgbox::kIdCancel}}},
        {1, {6, 7, 2}, {{2, engine::msgbox::kIdCancel}}},
    };
    for (const Case& c : cases) {
        CCountdownDlg probe(c.mode, "message", 10);
        for (int id : {6, 7, 2}) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            // The probe is never shown, so isVisible() would be false for every button. isHidden()
            // is true only for those hidden explicitly.
            EXPECT_EQ(!Get<QPushButton>(probe, id)->isHidden(), shown)
                << "mode " << c.mode << " button " << id;
        }
        if (c.mode == kCountdownOk) {
            EXPECT_EQ(Get<QPushButton>(probe, 7)->text(), "OK");
        }
        for (auto [button, answer] : c.answers) {
            // A click ends the dialog, so each answer gets a new one. It works without show(),
            // since done() sets the result of a hidden dialog too.
            CCountdownDlg dialog(c.mode, "message", 10);
            Click(dialog, button);
            EXPECT_EQ(dialog.result(), answer) << "mode " << c.mode << " button " << button;
            EXPECT_FALSE(dialog.counting());
        }
        CCountdownDlg cancelled(c.mode, "message", 10);
        // The cancel key answers kIdCancel in every mode listed, even in kCountdownOk and
        // kCountdownYesNo, which show no cancel button.
        cancelled.reject();
        EXPECT_EQ(cancelled.result(), engine::msgbox::kIdCancel) << "mode " << c.mode;
    }
}

TEST_F(RunDialogs, CountdownShowsTheRemainingSeconds) {
    CCountdownDlg dialog(kCountdownYesNoCancel, "予約セットを削除しますか", 10);
    EXPECT_EQ(dialog.windowTitle(), "確認ダイアログ");
    EXPECT_EQ(Get<QLabel>(dialog, 1114)->text(), "予約セットを削除しますか");
    QLabel* line = Get<QLabel>(dialog, 1173);
    EXPECT_EQ(line->text(), "確定まで残り 10 秒");
    // Tick() stands for one elapsed second, so the line goes from 10 to 9 without any waiting.
    dialog.Tick();
    EXPECT_EQ(line->text(), "確定まで残り 9 秒");
    EXPECT_TRUE(dialog.counting());
}

// The answer when the time runs out follows the mode and the focus.
TEST_F(RunDialogs, CountdownTimeOutAnswer) {
    // With the focus on a button, the time-out gives that button's answer. With the focus
    // untouched or on the message label (1114), it gives the mode's default: kIdOk for
    // kCountdownOk, kIdYes for the others.
    struct Case {
        int mode;
        int focus;  // a control id; 0 leaves the focus where the dialog put it
        int answer;
    } cases[] = {
        {kCountdownOk, 0, engine::msgbox::kIdOk},
        {kCountdownOk, 1114, engine::msgbox::kIdOk},
        {kCountdownOk, 7, engine::msgbox::kIdOk},
        {kCountdownYesNoCancel, 0, engine::msgbox::kIdYes},
        {kCountdownYesNoCancel, 6, engine::msgbox::kIdYes},
        {kCountdownYesNoCancel, 7, engine::msgbox::kIdNo},
        {kCountdownYesNoCancel, 2, engine::msgbox::kIdCancel},
        {kCountdownYesNoCancel, 1114, engine::msgbox::kIdYes},
        {kCountdownYesNo, 7, engine::msgbox::kIdNo},
        {kCountdownYesNo, 1114, engine::msgbox::kIdYes},
    };
    for (const Case& c : cases) {
        CCountdownDlg dialog(c.mode, "message", 3);
        dialog.show();
        if (c.focus) FindControl<QWidget>(&dialog, c.focus)->setFocus();
        // Of 3 seconds, two ticks leave one, so the dialog must still be open. The third tick
        // brings the count to zero and closes it.
        for (int i = 0; i < 2; ++i) dialog.Tick();
        EXPECT_TRUE(dialog.isVisible()) << "closed before the time ran out";
        dialog.Tick();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.answer) << "mode " << c.mode << " focus " << c.focus;
        EXPECT_FALSE(dialog.counting());
    }
}

// exec() answers through the real timer path: the test drives the ticks from the loop.
TEST_F(RunDialogs, CountdownExecEndsOnItsOwnWithTheDefaultAnswer) {
    CCountdownDlg dialog(kCountdownYesNoCancel, "message", 2);
    // The callback has to be registered before exec(), which does not return until the dialog
    // closes. The cast holds because this dialog is the only modal one the test opens. Two ticks
    // use up the 2 seconds, and with no focus set the answer is Yes.
    dialog_test::AnswerNextModal([](QWidget* w) {
        auto* countdown = static_cast<CCountdownDlg*>(w);
        countdown->Tick();
        countdown->Tick();
    });
    EXPECT_EQ(dialog.exec(), engine::msgbox::kIdYes);
}

// ---------------------------------------------------------------------------------------
// Message box

TEST_F(RunDialogs, MessageBoxCaptionButtonsAndAnswers) {
    // Flags go in; the icon and the answer are expected back. With kYesNo and NoButton the default
    // button answers Yes, and adding kDefButton2 moves the default to the second button, so the
    // same press answers No.
    struct Case {
        unsigned flags;
        QMessageBox::StandardButton press;  // NoButton: take the default button
        int answer;
        QMessageBox::Icon icon;
    } cases[] = {
        {engine::msgbox::kOk, QMessageBox::NoButton, engine::msgbox::kIdOk, QMessageBox::NoIcon},
        {engine::msgbox::kOkCancel | engine::msgbox::kIconError, QMessageBox::Cancel,
         engine::msgbox::kIdCancel, QMessageBox::Critical},
        {engine::msgbox::kYesNo | engine::msgbox::kIconInformation, QMessageBox::NoButton,
         engine::msgbox::kIdYes, QMessageBox::Information},
        {engine::msgbox::kYesNo | engine::msgbox::kDefButton2, QMessageBox::NoButton,
         engine::msgbox::kIdNo, QMessageBox::NoIcon},
        {engine::msgbox::kYesNoCancel | engine::msgbox::kIconQuestion, QMessageBox::No,
         engine::msgbox::kIdNo, QMessageBox::Question},
        {engine::msgbox::kYesNoCancel | engine::msgbox::kIconWarning, QMessageBox::Cancel,
         engine::msgbox::kIdCancel, QMessageBox::Warning},
    };
    for (const Case& c : cases) {
        // Copied out while the box is open and compared after ShowMessageBox has returned.
        // Capturing them by reference is sound because the callback runs inside that call.
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        dialog_test::AnswerNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // ASSERT_NE returns from the callback only, not from the test around it.
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QAbstractButton* b =
                c.press == QMessageBox::NoButton ? box->defaultButton() : box->button(c.press);
            ASSERT_NE(b, nullptr);
            b->click();
        });
        EXPECT_EQ(ShowMessageBox(nullptr, "ラクダを終了します", c.flags), c.answer)
            << "flags " << c.flags;
        EXPECT_EQ(caption, "Rakuda");
        EXPECT_EQ(text, "ラクダを終了します");
        EXPECT_EQ(icon, c.icon);
    }
}

}  // namespace

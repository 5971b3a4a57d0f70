// URLs dropped on the main list or typed into it: added as a paste adds them, refused while
// the list is locked, and only in the main view's list.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <memory>

#include "tests/ui/ui_support.h"

namespace {

using dialog_test::AnswerNextModal;
using dialog_test::Drop;
using dialog_test::PumpUntil;
using engine::CUrlListCtrl;
using ui_test::ProgramTest;

// Feeds the program's main list with simulated drops and Insert key presses, then reads back its
// rows, check marks and messages. Mime wraps raw bytes in one format, and Drop delivers them to
// the list's viewport and returns whether they were taken. Typed URLs go through a modal input
// dialog, whose answer must be registered before the key press. SetEditingEnabled(false) is the
// lock that both ways in, and the context menu's input item, have to respect.
std::unique_ptr<QMimeData> Mime(const char* format, const char* data) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromLatin1(format), QByteArray(data));
    return mime;
}

TEST_F(ProgramTest, DroppedUrlsAreAddedAsAPaste) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* format;
        const char* data;
        std::vector<std::string> added;
    };
    const Case cases[] = {
        {"text/uri-list",
         "# from a page\r\nhttp://h/a.zip\r\nHTTP://H/A.ZIP\r\nftp://h/b\r\n",
         {"ftp://h/b"}},
        {"text/plain",
         "https://h/c.jpg\n https://h/d.jpg\nmailto:x@h\nhttps://h/C.JPG",
         {"https://h/c.jpg"}},
        {"text/plain", "http://h/写真.jpg", {"http://h/写真.jpg"}},
        {"text/plain", "no URL here", {}},
    };
    for (const Case& c : cases) {
        // Each case starts from one unchecked row, so the loop below reads the added rows from
        // index 1.
        list().clear();
        list().AppendRow("http://h/a.zip", "", false);  // a repeat of it is not added
        EXPECT_TRUE(Drop(list().viewport(), *Mime(c.format, c.data))) << c.data;
        std::vector<std::string> added;
        for (int row = 1; row < list().Count(); ++row) {
            added.push_back(list().Url(row));
            EXPECT_TRUE(list().Checked(row));
        }
        EXPECT_EQ(c.added, added) << c.data;
    }
    // The count shown in the window must have followed the last change.
    EXPECT_EQ(Text(1043), list().CountText().toStdString());
}

TEST_F(ProgramTest, DropsAreRefusedWhileTheListIsLocked) {
    ASSERT_TRUE(Start());
    list().SetEditingEnabled(false);
    EXPECT_FALSE(Drop(list().viewport(), *Mime("text/uri-list", "http://h/a\r\n")));
    EXPECT_EQ(list().Count(), 0);
    // The wizard's and the reserve dialog's lists take no drops and offer no typing.
    CUrlListCtrl other;
    EXPECT_FALSE(Drop(other.viewport(), *Mime("text/uri-list", "http://h/a\r\n")));
    EXPECT_EQ(other.Count(), 0);
    // Here the item is absent altogether, whereas a locked main list keeps it but disables it.
    EXPECT_EQ(other.BuildContextMenu()->findChild<QAction*>("cmd1004"), nullptr);
}

TEST_F(ProgramTest, InsertOpensTheInputDialogForATypedUrl) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* typed;
        int rows;  // afterwards
        bool told_not_url;
    };
    // Rows carry over from case to case: the second case repeats the first one's URL and stays at
    // 1 without a message, the third is refused with one, and the last makes 2.
    const Case cases[] = {
        {"http://h/typed.zip", 1, false},
        {"http://H/TYPED.ZIP", 1, false},  // already there, letter case ignored
        {"www.example.com/a.zip", 1, true},
        {"ftp://h/b.zip", 2, false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the size below counts only this entry's messages.
        prompter.asked.clear();
        QString caption;
        AnswerNextModal([&](QWidget* modal) {
            caption = modal->windowTitle();
            modal->findChild<QLineEdit*>("ctl1154")->setText(QString::fromUtf8(c.typed));
            qobject_cast<QDialog*>(modal)->accept();
        });
        QTest::keyClick(&list(), Qt::Key_Insert);
        EXPECT_EQ(caption.toStdString(), "URLの入力");
        EXPECT_EQ(list().Count(), c.rows) << c.typed;
        EXPECT_EQ(prompter.asked.size(), c.told_not_url ? 1u : 0u) << c.typed;
    }
    EXPECT_TRUE(list().Checked(1));
}

TEST_F(ProgramTest, InputMenuItemFollowsTheLock) {
    ASSERT_TRUE(Start());
    // The menu owns its actions, so it is held here for as long as input is used.
    std::unique_ptr<QMenu> menu = list().BuildContextMenu();
    QAction* input = menu->findChild<QAction*>("cmd1004");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->text().toStdString(), "URLを入力(&I)...");
    EXPECT_TRUE(input->isEnabled());
    list().SetEditingEnabled(false);
    EXPECT_FALSE(list().BuildContextMenu()->findChild<QAction*>("cmd1004")->isEnabled());
    // Insert does nothing then: no dialog opens.
    QTest::keyClick(&list(), Qt::Key_Insert);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

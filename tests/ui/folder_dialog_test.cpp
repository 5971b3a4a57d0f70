// Folder selection: the volumes that stand in for drives, the path label, new folder names,
// and the folder dialog on a temporary tree.
#include "reserve/ui/folder_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "platform/ui/control_id.h"
#include "reserve/folder_choice.h"
#include "reserve/ui/input_text_dialog.h"
#include "tests/support/test_support.h"
#include "tests/ui/modal_answer.h"

using platform::FindControl;
using reserve::CFolderDlg;
using reserve::ChooseFolder;
using reserve::CInputTextDlg;
using reserve::DriveType;
using reserve::FolderLabel;
using reserve::kDriveCdRom;
using reserve::kDriveFixed;
using reserve::kDriveRemote;
using reserve::kDriveRemovable;
using reserve::MountedVolume;
using reserve::NewFolderNameProblem;
using reserve::ParseMountTable;
using reserve::VolumeOf;

namespace {

namespace fs = std::filesystem;

TEST(FolderChoice, PathLabelKeepsShortPathsAndCutsLongOnes) {
    // The limit is 53 characters: p53 (1 + 52) stays whole, while p54 is cut to its first three
    // characters, " ... " and its last 44, which makes 52. In p60 (3 + 46 + 11) the last 44 start
    // at position 16.
    const std::string p53 = "/" + std::string(52, 'a');
    const std::string p54 = "/" + std::string(52, 'a') + "b";
    const std::string p60 = "/ab" + std::string(46, 'm') + "/0123456789";
    // 55 code points, 3 bytes each: the cut counts characters, not bytes.
    std::string japanese = "/";
    for (int i = 0; i < 54; ++i) japanese += "あ";
    struct Case {
        std::string path, label;
    } cases[] = {
        {"/home/user", "/home/user"},
        {p53, p53},
        {p54, "/aa ... " + p54.substr(p54.size() - 44)},
        {p60, "/ab ... " + p60.substr(16)},
        {japanese, "/ああ ... " + japanese.substr(japanese.size() - 44 * 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderLabel(c.path), c.label) << c.path;
}

TEST(FolderChoice, MountTableGivesRealVolumesOnce) {
    // Five volumes remain of twelve lines: the system file systems, the squashfs image and the
    // broken line are dropped, and the repeated /home counts once. \040 is how a mount table
    // writes a space in a path.
    const std::string table =
        "proc /proc proc rw 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "/dev/vda / ext4 rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0\n"
        "/dev/sr0 /mnt/cd iso9660 ro 0 0\n"
        "/dev/vda2 /home ext4 rw 0 0\n"
        "/dev/vda2 /home ext4 rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
        "broken line\n";
    const std::vector<MountedVolume> volumes = ParseMountTable(table);
    struct Expected {
        const char* path;
        DriveType type;
    } expected[] = {{"/", kDriveFixed},
                    {"/home", kDriveFixed},
                    {"/media/usb stick", kDriveRemovable},
                    {"/mnt/cd", kDriveCdRom},
                    {"/mnt/nfs", kDriveRemote}};
    // Has to stop the test on a mismatch, because the loop indexes expected by the size of
    // volumes. The order is by path, not that of the table, where /home comes after the mounts
    // below /media and /mnt.
    ASSERT_EQ(volumes.size(), std::size(expected));
    for (size_t i = 0; i < volumes.size(); ++i) {
        EXPECT_EQ(volumes[i].path, expected[i].path);
        EXPECT_EQ(volumes[i].type, expected[i].type) << expected[i].path;
    }
    // Without any table "/" is still there.
    ASSERT_EQ(ParseMountTable("").size(), 1u);
}

TEST(FolderChoice, VolumeOfTakesTheLongestMountPoint) {
    // The expected numbers below are positions in this list.
    const std::vector<MountedVolume> volumes = {{"/"}, {"/home"}, {"/home/user/disk"}};
    // A mount point matches only up to a path separator, so /homework belongs to "/" and not to
    // /home. For /home/user/disk/x all three match and the longest wins. A path that does not
    // start at "/" gives -1.
    struct Case {
        const char* path;
        int volume;
    } cases[] = {{"/etc", 0},
                 {"/home", 1},
                 {"/home/", 1},
                 {"/homework", 0},
                 {"/home/user/disk/x", 2},
                 {"relative/path", -1},
                 {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(VolumeOf(volumes, c.path), c.volume) << c.path;
}

TEST(FolderChoice, NewFolderNames) {
    // An empty answer means that the name has no problem. The limit is 255 bytes, and "..." is an
    // ordinary name, unlike "." and "..". The name with a NUL needs its length given, as it would
    // otherwise end after the "a" and be accepted.
    struct Case {
        std::string name;
        bool accepted;
    } cases[] = {
        {"新しいフォルダ", true},
        {"a b", true},
        {".config", true},
        {"...", true},
        {std::string(255, 'x'), true},
        {"", false},
        {".", false},
        {"..", false},
        {"/", false},
        {"a/b", false},
        {"../escape", false},
        {std::string("a\0b", 3), false},
        {std::string(256, 'x'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewFolderNameProblem(c.name).empty(), c.accepted) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// The dialog

class FolderDialog : public ::testing::Test {
protected:
    FolderDialog() {
        dialog_test::App();
        // The order matters twice: "a" must exist before "a/inner", as create_directory() makes
        // one level only, and "b" is made before "a" so that creation order differs from the
        // sorted order expected in the tree.
        for (const char* d : {"b", "a", ".hidden", "a/inner"}) fs::create_directory(root() / d);
        std::ofstream(root() / "file.txt") << "x";
    }
    fs::path root() const { return dir.path(); }
    std::string Root() const { return dir.str(); }

    static QTreeWidget* Tree(const CFolderDlg& d) { return FindControl<QTreeWidget>(&d, 1012); }
    // Lists the direct children the tree holds at this moment. Folders further down are not
    // included.
    static QStringList Children(const QTreeWidgetItem* item) {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
        return out;
    }
    // For a folder this is its bare name. For a volume it is the whole mount path.
    static QString Current(const CFolderDlg& d) { return Tree(d)->currentItem()->text(0); }

    // Clicks the new-folder button and types name into the input dialog; with message, the
    // message box that follows is answered and its text kept.
    static void NewFolder(CFolderDlg& d, const QString& name, QString* offered = nullptr,
                          QString* message = nullptr) {
        // The answer is arranged before the button is pressed, because the click below returns
        // only after the input dialog has closed. For the same reason the pointers to the caller's
        // strings are still valid when the handler runs.
        dialog_test::AnswerNextModal([name, offered, message](QWidget* w) {
            auto* input = dynamic_cast<CInputTextDlg*>(w);
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->windowTitle(), "新規フォルダの作成");
            auto* edit = FindControl<QLineEdit>(input, 1154);
            // Read before setText(), which overwrites the name the dialog proposed.
            if (offered) *offered = edit->text();
            edit->setText(name);
            // Arranged here, with the input dialog already open, so that the next modal window it
            // meets is the message box. It has to come before the press of OK that brings the box
            // up.
            if (message) ExpectMessage(message);
            FindControl<QPushButton>(input, 1)->click();
        });
        FindControl<QPushButton>(&d, 1014)->click();
    }

    // Answers the next message box and gives its text.
    static void ExpectMessage(QString* text) {
        dialog_test::AnswerNextModal([text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            *text = box->text();
            box->accept();
        });
    }

    testing_support::TempDir dir;
    // A fixed list with "/" alone, so that the tree does not depend on what the machine has
    // mounted.
    const std::vector<MountedVolume> slash{{"/", kDriveFixed}};
};

TEST_F(FolderDialog, OpensAtTheStartingFolderWithItsSubfolders) {
    // The arguments are the starting folder, the name offered for a new folder, the parent window
    // and the volumes.
    CFolderDlg d(Root(), "", nullptr, slash);
    EXPECT_EQ(d.windowTitle(), "フォルダの選択");
    EXPECT_EQ(Current(d), QString::fromStdString(root().filename().string()));
    EXPECT_EQ(FindControl<QLabel>(&d, 1031)->text(), QString::fromStdString(FolderLabel(Root())));
    QTreeWidgetItem* item = Tree(d)->currentItem();
    EXPECT_TRUE(item->isExpanded());
    EXPECT_EQ(Children(item), (QStringList{"a", "b"}));  // sorted, no hidden folder, no file
    // The top item is the computer, not a folder. The volumes are its children, so paths start one
    // level below it.
    EXPECT_EQ(Tree(d)->topLevelItem(0)->text(0), "ﾏｲ ｺﾝﾋﾟｭｰﾀｰ");
    EXPECT_EQ(Children(Tree(d)->topLevelItem(0)), QStringList{"/"});
    EXPECT_EQ(d.folder(), Root());
}

TEST_F(FolderDialog, ShowHiddenRereadsAndKeepsTheSelection) {
    CFolderDlg d(Root() + "/a", "", nullptr, slash);
    auto* hidden = FindControl<QCheckBox>(&d, 1016);
    EXPECT_EQ(hidden->text(), "隠し属性も表示(&H)");
    hidden->click();
    // The current item is fetched afresh after each click and no pointer is kept, because
    // switching the box reads the folders again.
    EXPECT_EQ(Current(d), "a");
    EXPECT_EQ(Children(Tree(d)->currentItem()->parent()), (QStringList{".hidden", "a", "b"}));
    hidden->click();
    EXPECT_EQ(Children(Tree(d)->currentItem()->parent()), (QStringList{"a", "b"}));
}

TEST_F(FolderDialog, AFolderWithoutSubfoldersLosesItsExpansionMark) {
    const std::vector<MountedVolume> volumes{{"/"}, {Root() + "/b"}};
    CFolderDlg d("", "", nullptr, volumes);
    QTreeWidgetItem* drive = Tree(d)->topLevelItem(0)->child(1);
    ASSERT_EQ(drive->text(0).toStdString(), Root() + "/b");
    // The volume shows an expansion mark before its folder has been read. Expanding it finds no
    // subfolder in "b", and only then does the mark go.
    EXPECT_EQ(drive->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    drive->setExpanded(true);
    EXPECT_EQ(drive->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
}

TEST_F(FolderDialog, NewFolderIsCreatedSelectedAndChosen) {
    CFolderDlg d(Root(), "予約セット1", nullptr, slash);
    QString offered;
    NewFolder(d, "新しい フォルダ", &offered);
    EXPECT_EQ(offered, "予約セット1");
    EXPECT_TRUE(fs::is_directory(root() / "新しい フォルダ"));
    EXPECT_EQ(Current(d), "新しい フォルダ");
    EXPECT_EQ(Children(Tree(d)->currentItem()->parent()),
              (QStringList{"a", "b", "新しい フォルダ"}));
    // Button 1 is OK. The dialog was not started with exec(), so its outcome is read from
    // result().
    FindControl<QPushButton>(&d, 1)->click();
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.folder(), Root() + "/新しい フォルダ");
}

// A typed name must make one new folder inside the selected one, nowhere else.
TEST_F(FolderDialog, BadOrTakenNamesAreRefusedWithAMessage) {
    struct Case {
        QString name;
        const char* message;
    } cases[] = {
        {"", "フォルダ名を入力してください"},
        {".", "フォルダ名に「.」や「..」は使えません"},
        {"..", "フォルダ名に「.」や「..」は使えません"},
        {"../outside", "フォルダ名に「/」は使えません"},
        {"x/y", "フォルダ名に「/」は使えません"},
        {QString(256, 'x'), "フォルダ名が長すぎます（255バイトまで）"},
        {"a", "新規フォルダの作成に失敗しました"},
    };
    // Counts the direct entries, hidden ones and file.txt included. The count must be the same
    // after all the refusals.
    const auto before = std::distance(fs::directory_iterator(root()), fs::directory_iterator());
    for (const Case& c : cases) {
        // A new dialog for each name, so that no case starts from the state the one before left
        // behind.
        CFolderDlg d(Root(), "", nullptr, slash);
        QString shown;
        NewFolder(d, c.name, nullptr, &shown);
        EXPECT_EQ(shown, QString::fromUtf8(c.message)) << c.name.toStdString();
        // A refused name leaves the selection, and with it the chosen folder, as it was.
        EXPECT_EQ(d.folder(), Root());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), before);
    // "../outside" would land beside the test folder, where the count above does not see it.
    EXPECT_FALSE(fs::exists(root().parent_path() / "outside"));
}

TEST_F(FolderDialog, TheRootIsNoFolder) {
    // A folder on no volume leaves the selection on the root.
    CFolderDlg d("no/such/drive", "", nullptr, slash);
    EXPECT_EQ(Tree(d)->currentItem(), Tree(d)->topLevelItem(0));
    // OK and the new-folder button both need a folder to work on, so each answers with the same
    // message while the computer item is selected.
    for (int button : {1, 1014}) {
        QString shown;
        ExpectMessage(&shown);
        FindControl<QPushButton>(&d, button)->click();
        EXPECT_EQ(shown, "ディレクトリを選択してください") << "button " << button;
    }
    EXPECT_EQ(d.result(), 0);  // still open
}

TEST_F(FolderDialog, ChooseFolderWithTheProgramsDialog) {
    // OK gives 1 and the selected folder. Cancel gives 2 and leaves the caller's string at
    // "/start".
    struct Case {
        int button;
        int answer;
        std::string folder;
    } cases[] = {{1, 1, Root() + "/a"}, {2, 2, "/start"}};
    for (const Case& c : cases) {
        std::string folder = "/start";
        dialog_test::AnswerNextModal([&](QWidget* w) {
            auto* d = dynamic_cast<CFolderDlg*>(w);
            ASSERT_NE(d, nullptr);
            // No volume list is passed here, so the machine's own mounts are used. "/" is the
            // first child, as it comes first in path order.
            QTreeWidgetItem* item = Tree(*d)->topLevelItem(0)->child(0);  // "/"
            for (const fs::path& part : fs::relative(root() / "a", "/")) {
                // Expanded before its children are searched, since a folder's children are read
                // only when it opens. The loop thus goes down one path component at a time, for
                // example tmp, then the test folder, then "a".
                item->setExpanded(true);
                for (int i = 0; i < item->childCount(); ++i) {
                    if (item->child(i)->text(0).toStdString() == part.string()) {
                        item = item->child(i);
                        break;
                    }
                }
            }
            Tree(*d)->setCurrentItem(item);
            FindControl<QPushButton>(d, c.button)->click();
        });
        EXPECT_EQ(ChooseFolder(false, nullptr, &folder, ""), c.answer);
        EXPECT_EQ(folder, c.folder);
    }
}

// The desktop chooser answers 1 even when it is dismissed, so only the unchanged folder tells a
// refusal apart. An accepted folder comes back with a "/" at its end, which the program's own
// dialog does not add.
TEST_F(FolderDialog, ChooseFolderWithTheDesktopChooser) {
    struct Case {
        bool accept;
        std::string folder;
    } cases[] = {{false, Root()}, {true, Root() + "/b/"}};
    for (const Case& c : cases) {
        std::string folder = Root();
        QString title;
        dialog_test::AnswerNextModal([&](QWidget* w) {
            auto* chooser = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(chooser, nullptr);
            title = chooser->windowTitle();
            if (!c.accept) {
                chooser->reject();
                return;
            }
            chooser->setDirectory(QString::fromStdString(Root() + "/b"));
            // accept() is protected in QFileDialog but public in QDialog. As it is virtual, the
            // call through the base class still runs the chooser's own version.
            static_cast<QDialog*>(chooser)->accept();
        });
        EXPECT_EQ(ChooseFolder(true, nullptr, &folder, ""), 1);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(title, "受信ﾌｧｲﾙを保存するﾌｫﾙﾀﾞを選択して下さい");
    }
}

TEST(InputText, TextInAndOutAndTheCancelSwitch) {
    dialog_test::App();
    CInputTextDlg d;
    EXPECT_EQ(d.windowTitle(), "新規フォルダの作成");
    // Set before exec(): the text fills the edit field when the dialog opens, and after OK it
    // holds what was typed.
    d.text = "初期値";
    dialog_test::AnswerNextModal([](QWidget* w) {
        auto* edit = FindControl<QLineEdit>(w, 1154);
        EXPECT_EQ(edit->text(), "初期値");
        edit->setText("コメント");
        FindControl<QPushButton>(w, 1)->click();
    });
    EXPECT_EQ(d.exec(), 1);
    EXPECT_EQ(d.text, "コメント");

    CInputTextDlg fixed;
    // With 0 the Cancel button is hidden and reject(), which Escape calls as well, has no effect.
    // Only OK can end the dialog, so the handler has to press it or exec() would not return.
    fixed.may_cancel = 0;
    dialog_test::AnswerNextModal([](QWidget* w) {
        EXPECT_TRUE(FindControl<QPushButton>(w, 2)->isHidden());
        static_cast<QDialog*>(w)->reject();  // ignored
        EXPECT_TRUE(w->isVisible());
        FindControl<QPushButton>(w, 1)->click();
    });
    EXPECT_EQ(fixed.exec(), 1);

    CInputTextDlg cancelled;
    cancelled.text = "kept";
    dialog_test::AnswerNextModal([](QWidget* w) {
        FindControl<QLineEdit>(w, 1154)->setText("typed");
        FindControl<QPushButton>(w, 2)->click();
    });
    // Cancel gives 2 and drops what was typed: text keeps the value it had before exec().
    EXPECT_EQ(cancelled.exec(), 2);
    EXPECT_EQ(cancelled.text, "kept");
}

}  // namespace

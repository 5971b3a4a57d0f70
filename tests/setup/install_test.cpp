// The installer: the folder check, the wizard's pages and its copy, desktop entries, the
// registration, and scripts or folders that try to write outside the install folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "setup/install_steps.h"
#include "setup/shortcuts.h"
#include "setup/texts.h"
#include "setup/ui/install_wizard.h"
#include "tests/setup/sandbox.h"

namespace {

using namespace setup_test;
using setup::InstallWizard;
using testing_support::ReadFile;
using testing_support::RunProcess;

// Runs the installer's own code inside a Sandbox and reads back what it left there. The fixture
// fills the package folder with small files; a test then writes a script, and RunWizard takes the
// window from its first page to 完了 while the event loop runs. Questions and errors collect in the
// prompter and program starts in the launcher, so an empty `asked` list means that the install had
// nothing to say. Obstacles such as a file in the way have to be in place before the wizard
// starts, because the copy begins without a further click once its page is reached.
constexpr char kScript[] =
    "[Install]\nTitle=ラクダ便\nFolder=Rakuda\nOpen=doc/readme.txt\nIcon=rakuda.svg\n"
    "1=rakuda\n2=rakuda-cli,bin/rakuda-cli\n3=readme.txt,doc/readme.txt\n4=rakuda.svg\n"
    "[Group]\n1=ラクダ便,rakuda\n2=ラクダ便 (一括),rakuda,/ALL /AD\n"
    "[Link]\n1=rakuda,bin/rakuda\n";

// The release's kind of script: one menu entry, programs and the icon linked for every user.
constexpr char kSystemScript[] =
    "[Install]\nTitle=ラクダ便\nFolder=Rakuda\nIcon=rakuda.svg\nDesktopId=jp.kaze.Rakuda\n"
    "1=rakuda\n2=rakuda-cli,bin/rakuda-cli\n3=rakuda.svg\n"
    "[Link]\n1=rakuda,bin/rakuda\n2=bin/rakuda-cli,bin/rakuda-cli\n"
    "3=rakuda.svg,share/icons/hicolor/scalable/apps/rakuda.svg\n";

// Holds the package, the recorders and the wizard helper. gtest builds a new fixture object for
// each test, so recorded messages and starts do not carry over from one test to the next.
class Install : public testing::Test {
protected:
    // App() comes first because Qt allows no widget before a QApplication exists.
    void SetUp() override {
        App();
        box.WritePackageFile("rakuda", "#!/bin/sh\n");
        // Mode 0700 is deliberately not what an installed program should have: the full install
        // expects 0755, which a plain copy of the mode would miss.
        chmod((box.package() / "rakuda").c_str(), 0700);
        // Each file holds its own name as its contents, so a copy that lands under another path
        // still shows where it came from: bin/rakuda-cli must read "rakuda-cli".
        for (const char* f : {"rakuda-cli", "readme.txt", "rakuda.svg"}) box.WritePackageFile(f, f);
    }
    // Runs the wizard to its end; `choose` sets the shortcut page's boxes.
    void RunWizard(const std::string& script, bool programs = true, bool desktop = false) {
        // The script has to be on disk before Start, and `as_root` has to be set before this
        // helper is called, since it is read only here.
        box.WriteScript(script);
        session = box.Start(as_root);
        InstallWizard wizard(session, box.registry(), prompter, launcher);
        wizard.show();
        wizard.findChild<QLineEdit*>("ctl1001")->setText(QString::fromStdString(box.dest()));
        wizard.next();
        // The shortcut page does not come for every script (TSR=1 goes straight to the copy), so
        // the boxes are touched only when the wizard really stopped there.
        if (wizard.currentId() == InstallWizard::kShortcutPage) {
            wizard.findChild<QCheckBox*>("ctl1006")->setChecked(programs);
            wizard.findChild<QCheckBox*>("ctl1005")->setChecked(desktop);
            wizard.next();
        }
        // A failed ASSERT returns from this helper only; the test that called it carries on with
        // its own checks.
        ASSERT_EQ(wizard.currentId(), InstallWizard::kCopyPage);
        QAbstractButton* finish = wizard.button(QWizard::FinishButton);
        // qWaitFor keeps the event loop turning, which lets the copy page work and enable 完了.
        // After 10000 ms without that, the run counts as failed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finish->isEnabled(); }, 10000));
        EXPECT_FALSE(wizard.findChild<QWidget*>("ctl1003")->isVisible());
        EXPECT_TRUE(wizard.findChild<QWidget*>("ctl1012")->isVisible());
        // How removal is done on this system, with the folder just installed.
        EXPECT_EQ(
            wizard.findChild<QLabel*>("ctl1012")->text().toStdString(),
            "このソフトを削除するには、端末で「" + box.dest() + "setup /r」を実行してください。");
        finish->click();
    }
    // The folder from box.dest() already ends in a slash, so relative paths are appended without
    // one.
    std::string Installed(const std::string& relative) { return ReadFile(box.dest() + relative); }
    fs::path Applications() { return box.root() / "data/applications"; }

    // Requires empty output as well as exit code 0, so that a mere warning from the validator
    // fails the test and its text appears in the log.
    bool ValidEntry(const fs::path& entry) {
        const auto result = RunProcess({"desktop-file-validate", entry.string()});
        EXPECT_EQ(result.out, "") << entry;
        return result.exit_code == 0;
    }

    // Members are destroyed in reverse order, so the box declared first outlives the session and
    // the recorders.
    Sandbox box;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    setup::Session session;
    bool as_root = false;
};

// A refusal has two parts, an empty result and exactly one message; the caller can tell from the
// empty string alone that it must not go on.
TEST_F(Install, FolderCheckRefusesRootsAndRelativePaths) {
    // The path asks for a folder below a plain file. The expected message names keep.txt, the part
    // that blocks the way, and not the whole path typed.
    const std::string in_the_way = (box.outside() / "keep.txt/sub").string();
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"/", setup::text::kRootFolder},
        {"//", setup::text::kRootFolder},
        {"apps/Rakuda", setup::text::kBadPath},
        {in_the_way, (box.outside() / "keep.txt").string() + setup::text::kFileInTheWaySuffix},
    };
    for (const Case& c : cases) {
        // Without the clearing, the second case would still see the message of the first and the
        // comparison with a single message would fail.
        prompter.asked.clear();
        EXPECT_EQ(setup::CheckInstallFolder(c.text, prompter), "") << c.text;
        EXPECT_EQ(prompter.asked, std::vector<std::string>{c.message}) << c.text;
    }
}

TEST_F(Install, FolderCheckMakesTheParentsButNotTheFolder) {
    const std::string wanted = (box.root() / "apps/deep/Rakuda").string();
    // The accepted path comes back with a slash added, the form in which the rest of the installer
    // joins file names to it.
    EXPECT_EQ(setup::CheckInstallFolder(wanted, prompter), wanted + "/");
    EXPECT_TRUE(fs::is_directory(box.root() / "apps/deep"));
    EXPECT_FALSE(fs::exists(wanted));
    // The question about space only comes on a nearly full file system.
    EXPECT_EQ(prompter.asked.empty(), setup::TenthOfFreeSpace(wanted) >= 10485760);
}

// Return where the keyboard is presses the highlighted 次へ, then 完了 once the copy is done;
// Escape does what キャンセル does, so nothing while the copy runs (grayed) or after it (gone).
TEST_F(Install, ReturnGoesThroughEveryPageToTheEndAndEscapeOnlyCancels) {
    box.WriteScript(kScript);
    session = box.Start();
    InstallWizard wizard(session, box.registry(), prompter, launcher);
    wizard.show();
    // Lets the show and focus events arrive, so that focusWidget() has a chance to name a widget
    // of this wizard.
    QApplication::processEvents();
    wizard.findChild<QLineEdit*>("ctl1001")->setText(QString::fromStdString(box.dest()));
    // Keys go where a user's would, to the focused widget. If nothing in the wizard has the focus,
    // as can happen without a window manager, the wizard itself gets them.
    auto press = [&](Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && wizard.isAncestorOf(focused) ? focused : &wizard, key);
    };
    for (int page : {InstallWizard::kShortcutPage, InstallWizard::kCopyPage}) {
        press(Qt::Key_Return);
        ASSERT_EQ(wizard.currentId(), page);
    }
    // Sent right after the copy page came up and before any wait, so it falls in the time when 完了
    // is not yet known to be enabled.
    press(Qt::Key_Escape);
    EXPECT_TRUE(wizard.isVisible());
    QAbstractButton* finish = wizard.button(QWizard::FinishButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finish->isEnabled(); }, 10000));
    press(Qt::Key_Escape);
    EXPECT_TRUE(wizard.isVisible());
    press(Qt::Key_Return);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // Exactly one start: going through by keyboard launches the program just as a click does, and
    // not twice.
    EXPECT_EQ(launcher.started.size(), 1u);
}

TEST_F(Install, FullInstallCopiesRegistersAndMakesTheMenuGroup) {
    // Listed before the wizard runs, so that the comparison shows up anything a user's install
    // adds below the prefix.
    const auto system = TreeListing(box.prefix());
    RunWizard(kScript);
    EXPECT_EQ(TreeListing(box.prefix()), system);  // a user's install is the user's alone
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});
    // Neither setup nor setup.inf is listed in the script; they are installed anyway because the
    // removal later runs from them.
    EXPECT_EQ(Installed("setup"), "setup program");
    EXPECT_EQ(Installed("setup.inf"), kScript);
    EXPECT_EQ(Installed("bin/rakuda-cli"), "rakuda-cli");
    EXPECT_EQ(Installed("doc/readme.txt"), "readme.txt");
    EXPECT_EQ(fs::status(box.dest() + "rakuda").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(box.dest() + "doc/readme.txt").permissions() & fs::perms::all,
              fs::perms(0644));
    const auto key = setup::UninstallKey("Rakuda");
    using platform::Hive;
    EXPECT_EQ(box.registry().GetString(Hive::LocalMachine, key, "DisplayName", ""), "ラクダ便");
    // The quotes keep the command in one piece when the install folder's path contains a space.
    EXPECT_EQ(box.registry().GetString(Hive::LocalMachine, key, "UninstallString", ""),
              "\"" + box.dest() + "setup\" /r");

    const std::string group2 = ReadFile(Applications() / "Rakuda-2.desktop");
    EXPECT_NE(group2.find("Name=ラクダ便 (一括)\n"), std::string::npos) << group2;
    // The second [Group] line is cut at its commas into name, program and arguments. "/ALL /AD" is
    // then split at the space, and each part gets its own quotes: "/ALL" "/AD".
    EXPECT_NE(group2.find("Exec=\"" + box.dest() + "rakuda\" \"/ALL\" \"/AD\"\n"),
              std::string::npos)
        << group2;
    EXPECT_TRUE(fs::exists(Applications() / "Rakuda-1.desktop"));
    // A script with a [Group] gets numbered entries, Rakuda-1 and Rakuda-2, in place of a single
    // Rakuda.desktop.
    EXPECT_FALSE(fs::exists(Applications() / "Rakuda.desktop"));
    EXPECT_FALSE(fs::exists(box.root() / "home/Desktop/Rakuda.desktop"));
    EXPECT_FALSE(fs::exists(box.root() / "config/autostart"));

    ASSERT_EQ(launcher.started.size(), 1u);
    // The program started is the script's first entry, with the install folder as its working
    // folder; the Open= file is handed over separately.
    EXPECT_EQ(launcher.started[0].program, box.dest() + "rakuda");
    EXPECT_EQ(launcher.started[0].cwd, box.dest());
    EXPECT_EQ(launcher.opened, std::vector<std::string>{"doc/readme.txt in " + box.dest()});
}

TEST_F(Install, DesktopEntriesAreValid) {
    if (RunProcess({"sh", "-c", "command -v desktop-file-validate"}).exit_code != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    // Both boxes are ticked, so that the desktop entry is validated along with the two menu
    // entries.
    RunWizard(kScript, true, true);
    for (const fs::path& entry :
         {Applications() / "Rakuda-1.desktop", Applications() / "Rakuda-2.desktop",
          box.root() / "home/Desktop/Rakuda.desktop"})
        EXPECT_TRUE(ValidEntry(entry)) << entry;
    // The second install goes over the first in the same folder, now with a script whose DesktopId
    // names the menu entry.
    as_root = true;
    RunWizard(kSystemScript);
    EXPECT_TRUE(ValidEntry(box.prefix() / "share/applications/jp.kaze.Rakuda.desktop"));
}

// As root the menu entry is every user's, its icon the theme's, and the programs are on PATH:
// links below the prefix into the install folder; root's own menu gets nothing.
TEST_F(Install, ForEveryUserTheEntryAndLinksGoBelowThePrefix) {
    as_root = true;
    RunWizard(kSystemScript);
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});
    const fs::path entry = box.prefix() / "share/applications/jp.kaze.Rakuda.desktop";
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("Exec=\"" + box.dest() + "rakuda\"\n"), std::string::npos) << text;
    // The icon is given by its bare name, without folder or .svg, which makes the desktop look it
    // up in the theme.
    EXPECT_NE(text.find("Icon=rakuda\n"), std::string::npos) << text;
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms(0644));
    struct Link {
        const char* path;
        std::string target;
    } links[] = {
        {"bin/rakuda", box.dest() + "rakuda"},
        {"bin/rakuda-cli", box.dest() + "bin/rakuda-cli"},
        {"share/icons/hicolor/scalable/apps/rakuda.svg", box.dest() + "rakuda.svg"},
    };
    for (const Link& link : links) {
        // read_symlink compares the stored target, while is_regular_file follows the link;
        // together they rule out a wrong target and a dangling one.
        EXPECT_EQ(fs::read_symlink(box.prefix() / link.path), link.target) << link.path;
        EXPECT_TRUE(fs::is_regular_file(box.prefix() / link.path)) << link.path;
    }
    EXPECT_FALSE(fs::exists(Applications()));
}

TEST_F(Install, ResidentProgramSkipsTheChoicesAndStartsWithTheSession) {
    // RunWizard would tick the menu box by default, so the missing applications folder below shows
    // that the page was not offered.
    RunWizard("[Install]\nTitle=常駐\nFolder=Rakuda\nTSR=1\n1=rakuda\n");
    const std::string entry = ReadFile(box.root() / "config/autostart/Rakuda.desktop");
    EXPECT_NE(entry.find("Name=常駐\n"), std::string::npos) << entry;
    EXPECT_FALSE(fs::exists(Applications()));
    EXPECT_FALSE(fs::exists(box.root() / "home/Desktop"));
}

// An installation that carries the native host gets the browsers' manifests naming it; one
// that cannot be written is told as a failed copy and the others are written all the same.
TEST_F(Install, TheNativeHostGetsItsBrowserManifests) {
    box.WritePackageFile("rakuda-native-host", "#!/bin/sh\n");
    chmod((box.package() / "rakuda-native-host").c_str(), 0700);
    for (const char* family : {"firefox", "chromium"}) {
        // The templates from the source tree go into the package unchanged; the path checked below
        // is therefore filled in by the install.
        box.WritePackageFile(std::string(family) + ".json",
                             ReadFile(std::string(RAKUDA_SOURCE_DIR "/nativehost/manifests/") +
                                      family + ".json.in"));
    }
    // A plain file where Firefox's folder belongs makes that one manifest impossible to write.
    testing_support::WriteFile(box.root() / "home/.mozilla", "a file in the way");
    RunWizard(
        "[Install]\nTitle=ラクダ便\nFolder=Rakuda\n1=rakuda\n2=rakuda-native-host\n"
        "3=firefox.json,share/rakuda/native-messaging/firefox.json\n"
        "4=chromium.json,share/rakuda/native-messaging/chromium.json\n",
        false);
    const std::string firefox =
        (box.root() / "home/.mozilla/native-messaging-hosts/jp.kaze.rakuda.json").string();
    EXPECT_EQ(prompter.asked, std::vector<std::string>{firefox + setup::text::kCopyFailedSuffix});
    // Both browsers are served from the single chromium.json of the package.
    for (const char* browser : {"chromium", "google-chrome"}) {
        const std::string manifest =
            ReadFile(box.root() / "config" / browser / "NativeMessagingHosts/jp.kaze.rakuda.json");
        EXPECT_NE(manifest.find("\"path\": \"" + box.dest() + "rakuda-native-host\""),
                  std::string::npos)
            << manifest;
        EXPECT_NE(manifest.find("chrome-extension://dlcinkckffoilidnlnahfnlfpndipbee/"),
                  std::string::npos);
    }
}

TEST_F(Install, FileInTheWayOfAFolderIsReportedAndTheRestCopied) {
    fs::create_directories(box.dest());
    // The script wants doc/readme.txt, so this file stands where the folder doc would have to be
    // made.
    testing_support::WriteFile(box.dest() + "doc", "a file");
    RunWizard(kScript, false);
    EXPECT_EQ(prompter.asked,
              std::vector<std::string>{box.dest() + "doc" + setup::text::kFileInTheWaySuffix});
    EXPECT_EQ(Installed("doc"), "a file");
    EXPECT_EQ(Installed("bin/rakuda-cli"), "rakuda-cli");
}

TEST_F(Install, MissingSourceIsReportedAndTheRestCopied) {
    fs::remove(box.package() / "readme.txt");
    RunWizard(kScript, false);
    // The message names the source in the package, not the place it was meant for.
    EXPECT_EQ(prompter.asked, std::vector<std::string>{(box.package() / "readme.txt").string() +
                                                       setup::text::kCopyFailedSuffix});
    EXPECT_EQ(Installed("rakuda.svg"), "rakuda.svg");
}

TEST_F(Install, PlantedSymlinksAreNeverWrittenThrough) {
    fs::create_directories(box.dest());
    // Two kinds of trap: a folder link that would lead readme.txt outside, and a file link that
    // would have keep.txt overwritten.
    fs::create_directory_symlink(box.outside(), box.dest() + "doc");
    fs::create_symlink(box.outside() / "keep.txt", box.dest() + "rakuda");
    const auto before = TreeListing(box.outside());
    RunWizard(kScript, false);
    EXPECT_EQ(TreeListing(box.outside()), before);
    // Only the folder link is reported. The file link is simply replaced by a real file, which the
    // last two checks confirm.
    EXPECT_EQ(prompter.asked,
              std::vector<std::string>{box.dest() + "doc" + setup::text::kFileInTheWaySuffix});
    EXPECT_FALSE(fs::is_symlink(box.dest() + "rakuda"));
    EXPECT_EQ(Installed("rakuda"), "#!/bin/sh\n");
}

}  // namespace

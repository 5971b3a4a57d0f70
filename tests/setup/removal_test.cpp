// The uninstaller: the request and its private worker copy, dialog 101, the removal's
// questions and messages, and the guards that keep it inside the install folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "setup/install_steps.h"
#include "setup/native_messaging.h"
#include "setup/removal.h"
#include "setup/shortcuts.h"
#include "setup/system_links.h"
#include "setup/texts.h"
#include "setup/ui/uninstall_dialog.h"
#include "setup/uninstall.h"
#include "tests/setup/sandbox.h"

namespace {

using namespace setup_test;
using platform::Hive;
using setup::msgbox::kIdCancel;
using setup::msgbox::kIdNo;
using setup::msgbox::kIdYes;
namespace text = setup::text;

// Installs into a Sandbox with the wizard's own steps and then takes the result apart again. SetUp
// leaves two sessions: `session`, started from the package, and `worker`, loaded from the
// installed copy, which the removal works from. A test changes the tree, the registry or the
// queued answers, calls Remove(), and compares the messages and what is left. The Request tests
// cover the step before that, in which a copy of setup is placed in a folder of its own and
// started to do the work.
constexpr char kScript[] =
    "[Install]\nTitle=ラクダ便\nFolder=Rakuda\n"
    "1=rakuda,bin/rakuda\n2=readme.txt,doc/readme.txt\n3=rakuda-cli\n"
    "[Link]\n1=bin/rakuda,bin/rakuda\n2=rakuda-cli,bin/rakuda-cli\n"
    "3=doc/readme.txt,share/doc/rakuda/readme.txt\n"
    "[Reg]\n1=HKEY_CURRENT_USER\\Software\\Example\n";

// Starts each test from a complete installation, so that a test has to describe only how its own
// case differs.
class Removal : public testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"rakuda", "readme.txt", "rakuda-cli"}) box.WritePackageFile(f, f);
        box.WriteScript(kScript);
        Install();
        // The script's [Reg] entry names Software\Example. The value sits one key deeper to show
        // that the whole branch goes, and Software\Other is the neighbour that must stay.
        ASSERT_TRUE(
            box.registry().SetString(Hive::CurrentUser, "Software\\Example\\Deep", "v", "1"));
        ASSERT_TRUE(box.registry().SetString(Hive::CurrentUser, "Software\\Other", "v", "1"));
    }
    // Installs with the wizard's steps, every shortcut kind included.
    void Install() {
        session = box.Start();
        session.install_folder = box.dest();
        // The count starts below the script's own entries: 0 is setup.inf and -1 the setup
        // program, neither of which the script lists.
        for (int n = -1; n <= session.InstallCount(); ++n) setup::CopyEntry(session, n, prompter);
        for (auto kind : {setup::ShortcutKind::Programs, setup::ShortcutKind::Desktop,
                          setup::ShortcutKind::Startup})
            setup::CreateShortcuts(session, kind);
        ASSERT_TRUE(setup::Register(session, box.registry()));
        ASSERT_EQ(prompter.asked, std::vector<std::string>{});
        // Loaded from the installed setup and its script, so Install() must have copied both
        // before this line.
        worker = *setup::StartUpWorker(box.dest() + "setup");
    }
    // True means that everything went; a kept file, a cancel or a refused folder gives false.
    bool Remove() { return setup::RemoveInstallation(worker, box.registry(), prompter); }
    bool Registered() {
        return box.registry().KeyExists(Hive::LocalMachine, setup::UninstallKey("Rakuda"));
    }
    std::string Question(const std::string& relative) {
        return box.dest() + relative + text::kAskDeleteSuffix;
    }
    // The script has no [Group], so each kind of shortcut is a single file named after Folder=.
    std::vector<fs::path> Shortcuts() {
        return {box.root() / "data/applications/Rakuda.desktop",
                box.root() / "home/Desktop/Rakuda.desktop",
                box.root() / "config/autostart/Rakuda.desktop"};
    }

    Sandbox box;
    ScriptedPrompter prompter;
    setup::Session session, worker;
};

TEST_F(Removal, EverythingGoesWhenTheUserFileMayGo) {
    // This file is not in the script, so the removal asks before it deletes it. No answer is
    // queued here, and the prompter's default lets it go.
    testing_support::WriteFile(box.dest() + "doc/notes.txt", "mine");
    for (const fs::path& s : Shortcuts()) ASSERT_TRUE(fs::exists(s)) << s;
    EXPECT_TRUE(Remove());
    EXPECT_EQ(prompter.asked, std::vector<std::string>{Question("doc/notes.txt")});
    EXPECT_FALSE(fs::exists(box.dest()));
    EXPECT_FALSE(Registered());
    for (const fs::path& s : Shortcuts()) EXPECT_FALSE(fs::exists(s)) << s;
    EXPECT_FALSE(box.registry().KeyExists(Hive::CurrentUser, "Software\\Example"));
    EXPECT_TRUE(box.registry().KeyExists(Hive::CurrentUser, "Software\\Other"));
    EXPECT_EQ(setup::RemovalReport(worker, true), "ラクダ便" + std::string(text::kRemovedSuffix));
}

// Installed for every user, the removal takes its links and menu entry away again, and the
// folders they alone needed; the prefix is as it was.
TEST_F(Removal, SystemWideLinksAndEntryGoAndThePrefixIsAsBefore) {
    const auto before = TreeListing(box.prefix());
    // SetUp made only the user's shortcuts; this adds the [Link] links and the menu entry below
    // the prefix.
    setup::CreateSystemEntries(session, true, prompter);
    ASSERT_EQ(prompter.asked, std::vector<std::string>{});
    EXPECT_EQ(fs::read_symlink(box.prefix() / "share/doc/rakuda/readme.txt"),
              box.dest() + "doc/readme.txt");
    // Without a DesktopId= line in the script, the entry takes its name from Folder=.
    ASSERT_TRUE(fs::exists(box.prefix() / "share/applications/Rakuda.desktop"));
    EXPECT_TRUE(Remove());
    EXPECT_EQ(TreeListing(box.prefix()), before);
}

// What others put where a link or the entry would go stays, at install and at removal: a
// file, a link to somewhere else, an entry of the same name with other contents.
TEST_F(Removal, FilesOfOthersInTheSystemPlacesAreKept) {
    const fs::path cli = box.prefix() / "bin/rakuda-cli", main = box.prefix() / "bin/rakuda",
                   entry = box.prefix() / "share/applications/Rakuda.desktop";
    // Three places are taken in three ways: a real file, a link that leads elsewhere, and an entry
    // with other contents.
    testing_support::WriteFile(cli, "another rakuda-cli");
    fs::create_symlink(box.outside() / "keep.txt", main);
    fs::create_directories(entry.parent_path());
    testing_support::WriteFile(entry, "[Desktop Entry]\nName=別のソフト\n");
    const auto before = TreeListing(box.prefix());
    setup::CreateSystemEntries(session, true, prompter);
    // The order is fixed: links as the script numbers them, then the menu entry.
    EXPECT_EQ(prompter.asked, (std::vector<std::string>{
                                  main.string() + text::kForeignFileSuffix,
                                  cli.string() + text::kForeignFileSuffix,
                                  entry.string() + text::kForeignFileSuffix,
                              }));
    // The third link had a free place and is made in spite of the two refusals before it.
    EXPECT_TRUE(fs::is_symlink(box.prefix() / "share/doc/rakuda/readme.txt"));
    EXPECT_TRUE(Remove());
    // The same listing as before means both that the others' files stayed and that our one link
    // went, along with the folders made for it.
    EXPECT_EQ(TreeListing(box.prefix()), before);
}

TEST_F(Removal, UserFileAnsweredNoStaysWithItsFoldersWithoutAnError) {
    // Two folders deep, so that both doc and doc/deep have to survive along with the file.
    testing_support::WriteFile(box.dest() + "doc/deep/notes.txt", "mine");
    prompter.answers = {kIdNo};
    EXPECT_FALSE(Remove());
    EXPECT_EQ(testing_support::ReadFile(box.dest() + "doc/deep/notes.txt"), "mine");
    // The question only: the folders that hold a kept file are no failure to report.
    EXPECT_EQ(prompter.asked, std::vector<std::string>{Question("doc/deep/notes.txt")});
    EXPECT_FALSE(fs::exists(box.dest() + "setup"));
    EXPECT_FALSE(fs::exists(box.dest() + "doc/readme.txt"));
    // A kept user file does not keep the registration: the program itself is gone, and only the
    // report tells of the rest.
    EXPECT_FALSE(Registered());
    EXPECT_EQ(setup::RemovalReport(worker, false), box.dest() + text::kFilesRemainSuffix);
}

TEST_F(Removal, CancelEndsTheRemovalAndKeepsTheRegistration) {
    testing_support::WriteFile(box.dest() + "a.txt", "mine");
    // Two user files, so that a removal which went on after the cancel would show up as a second
    // question.
    testing_support::WriteFile(box.dest() + "b.txt", "mine");
    prompter.answers = {kIdCancel};
    EXPECT_FALSE(Remove());
    EXPECT_EQ(prompter.asked.size(), 1u);
    // Unlike after a No, the registration stays, so the removal can be started again.
    EXPECT_TRUE(Registered());
}

TEST_F(Removal, HelpIndexFilesGoWithoutAQuestion) {
    // Neither file is in the script. One lies in a subfolder in capitals, the other at the top in
    // small letters, so the match depends on neither case nor depth.
    testing_support::WriteFile(box.dest() + "doc/RAKUDA.GID", "index");
    testing_support::WriteFile(box.dest() + "help.gid", "index");
    EXPECT_TRUE(Remove());
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(box.dest()));
}

TEST_F(Removal, MainProgramThatCannotGoStopsTheRemoval) {
    const std::string main = box.dest() + "bin/rakuda";
    // A read-only folder stands in for a running program; root may write anyway, so there a
    // folder in the program's place makes the deletion fail instead.
    if (geteuid() == 0) {
        // The folder must not be empty, since an empty one could be deleted just like a file.
        fs::remove(main);
        testing_support::WriteFile(main + "/inside", "x");
    } else {
        // Deleting a file needs write permission on the folder that holds it, not on the file, so
        // bin is what gets locked.
        chmod((box.dest() + "bin").c_str(), 0555);
    }
    EXPECT_FALSE(Remove());
    // Gives the write permission back, without which the tree could not be cleared away later.
    chmod((box.dest() + "bin").c_str(), 0755);
    // Two messages for one cause: the failed deletion, then the request to quit the program and
    // try again.
    EXPECT_EQ(prompter.asked,
              (std::vector<std::string>{
                  main + text::kDeleteFailedSuffix,
                  main + text::kMainDeleteFailedSuffix + "ラクダ便" + text::kQuitAndRetrySuffix}));
    EXPECT_FALSE(fs::exists(box.dest() + "rakuda-cli"));  // listed after the main program
    // setup, its script and the registration stay behind, because a second attempt needs all
    // three.
    EXPECT_TRUE(fs::exists(box.dest() + "setup"));
    EXPECT_TRUE(fs::exists(box.dest() + "setup.inf"));
    EXPECT_TRUE(Registered());
}

TEST_F(Removal, RegEntriesNamingARootAloneAreRefused) {
    // The bare root is given in two spellings, without and with a closing backslash; both would
    // otherwise mean a whole hive.
    box.WriteScript(std::string(kScript) + "2=HKEY_CURRENT_USER\n3=HKEY_LOCAL_MACHINE\\\n");
    // Entry 0 copies the changed script over the installed one. The worker must then be loaded
    // again, since it still holds the old script.
    CopyEntry(session, 0, prompter);
    worker = *setup::StartUpWorker(box.dest() + "setup");
    EXPECT_TRUE(Remove());  // a refused entry is skipped, not a failure
    EXPECT_EQ(std::count(prompter.asked.begin(), prompter.asked.end(), text::kBadReg), 2);
    EXPECT_TRUE(box.registry().KeyExists(Hive::CurrentUser, "Software\\Other"));
}

TEST_F(Removal, SymlinksOutOfTheFolderAreNeverFollowed) {
    // Has the same name as the listed doc/readme.txt, so a removal that followed the doc link
    // would delete this file.
    testing_support::WriteFile(box.outside() / "readme.txt", "mine too");
    fs::remove_all(box.dest() + "doc");
    fs::create_directory_symlink(box.outside(), box.dest() + "doc");
    fs::remove(box.dest() + "rakuda-cli");
    fs::create_symlink(box.outside() / "keep.txt", box.dest() + "rakuda-cli");
    const auto before = TreeListing(box.outside());
    // The result is left unchecked; what counts is that nothing outside changed.
    Remove();
    EXPECT_EQ(TreeListing(box.outside()), before);
    EXPECT_FALSE(fs::exists(box.dest() + "doc"));  // the link itself went, after the question
}

TEST_F(Removal, OnlyTheRegisteredRealFolderMayGo) {
    fs::create_directories(box.root() / "other");
    // Leads to the very folder that is registered, yet must be refused. The closing slash in its
    // case matters, because a path ending in one is resolved through the link.
    fs::create_directory_symlink(box.dest(), box.root() / "linked");
    struct Case {
        std::string folder;
        bool removable;
    } cases[] = {
        {box.dest(), true},
        {"/", false},
        {platform::HomeDir() + "/", false},
        {(box.root() / "other").string() + "/", false},
        {(box.root() / "linked").string() + "/", false},
    };
    for (const Case& c : cases) {
        // A copy with nothing but the folder changed, so that each verdict depends on the folder
        // alone.
        setup::Session s = worker;
        s.install_folder = c.folder;
        EXPECT_EQ(setup::IsRemovableFolder(s, box.registry()), c.removable) << c.folder;
    }
}

TEST_F(Removal, UnregisteredFolderIsLeftAlone) {
    // With the key gone, nothing vouches for the folder any longer, although all its files are
    // still in place.
    ASSERT_TRUE(box.registry().DeleteKey(Hive::LocalMachine, setup::UninstallKey("Rakuda")));
    const auto before = TreeListing(box.root() / "apps");
    EXPECT_FALSE(Remove());
    EXPECT_EQ(prompter.asked,
              std::vector<std::string>{box.dest() + text::kNotInstalledFolderSuffix});
    EXPECT_EQ(TreeListing(box.root() / "apps"), before);
}

// The browsers' manifests naming this installation's host go with it (and the folders
// they alone filled); another installation's manifest and the browsers' other files stay.
TEST_F(Removal, BrowserManifestsOfThisHostGoOthersStay) {
    // The script does not carry the host, so it and the templates are put straight into the
    // install folder.
    testing_support::WriteFile(box.dest() + "rakuda-native-host", "#!/bin/sh\n");
    chmod((box.dest() + "rakuda-native-host").c_str(), 0755);
    for (const char* family : {"firefox", "chromium"}) {
        fs::create_directories(box.dest() + "share/rakuda/native-messaging");
        fs::copy_file(std::string(RAKUDA_SOURCE_DIR "/nativehost/manifests/") + family + ".json.in",
                      box.dest() + "share/rakuda/native-messaging/" + family + ".json");
    }
    const fs::path chrome = box.root() / "config/google-chrome/NativeMessagingHosts";
    fs::create_directories(chrome);
    // Another program's manifest in the same folder: ours must go, but the folder may not.
    testing_support::WriteFile(chrome / "other.host.json", "{}");
    setup::InstallNativeMessaging(worker, prompter);
    ASSERT_EQ(prompter.asked, std::vector<std::string>{});
    const fs::path firefox =
        box.root() / "home/.mozilla/native-messaging-hosts/jp.kaze.rakuda.json";
    const fs::path chromium =
        box.root() / "config/chromium/NativeMessagingHosts/jp.kaze.rakuda.json";
    for (const fs::path& manifest : {firefox, chromium, chrome / "jp.kaze.rakuda.json"}) {
        ASSERT_TRUE(fs::exists(manifest)) << manifest;
        EXPECT_NE(testing_support::ReadFile(manifest).find("\"path\": \"" + box.dest() +
                                                           "rakuda-native-host\""),
                  std::string::npos);
    }
    // Chromium's manifest names another installation's host now.
    std::string elsewhere = testing_support::ReadFile(chromium);
    // Only the folder in the path is exchanged; the name and all else still look like ours, so the
    // removal has to go by the path.
    elsewhere.replace(elsewhere.find(box.dest()), box.dest().size(), "/opt/Other/");
    testing_support::WriteFile(chromium, elsewhere);

    EXPECT_TRUE(Remove());
    // Nothing but our manifest was in .mozilla, so the empty folders go up to and including it.
    EXPECT_FALSE(fs::exists(box.root() / "home/.mozilla"));
    EXPECT_EQ(testing_support::ReadFile(chromium), elsewhere);
    EXPECT_FALSE(fs::exists(chrome / "jp.kaze.rakuda.json"));
    EXPECT_TRUE(fs::exists(chrome / "other.host.json"));
}

TEST_F(Removal, DialogReportsTheResultAndEnablesClose) {
    App();
    setup::UninstallDialog dialog(worker, box.registry(), prompter);
    dialog.show();
    auto* close = dialog.findChild<QPushButton*>("ctl2");
    // Checked before the event loop runs again, while the dialog still shows its first text and
    // cannot be closed.
    EXPECT_EQ(dialog.findChild<QLabel*>("ctl1010")->text().toStdString(), text::k1010Removing);
    EXPECT_FALSE(close->isEnabled());
    // The wait turns the event loop, in which the removal runs; the button is enabled once it is
    // over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return close->isEnabled(); }, 10000));
    EXPECT_EQ(dialog.findChild<QLabel*>("ctl1010")->text().toStdString(),
              "ラクダ便" + std::string(text::kRemovedSuffix));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "ラクダ便の削除");
    close->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Adds a launcher that records starts instead of making them, so no second process deletes
// anything during these tests.
class Request : public Removal {
protected:
    RecordingLauncher launcher;
};

TEST_F(Request, StartsAPrivateCopyAsTheWorker) {
    ASSERT_TRUE(setup::RequestRemoval(worker, prompter, launcher));
    EXPECT_EQ(prompter.asked, std::vector<std::string>{"ラクダ便を削除します。"});
    ASSERT_EQ(launcher.started.size(), 1u);
    const auto& started = launcher.started[0];
    // The worker is told where the installed setup lies, because its own path is now that of the
    // copy.
    EXPECT_EQ(started.args, (std::vector<std::string>{"x", box.dest() + "setup"}));
    struct stat st {};
    ASSERT_EQ(stat(started.cwd.c_str(), &st), 0);
    // Mode 0700 keeps other users from exchanging the copy before it runs.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(started.program).parent_path(), fs::path(started.cwd));
    // Stands in for the worker's last act: the copy goes, and its folder with it.
    setup::DeleteOwnCopy(started.program);
    EXPECT_FALSE(fs::exists(started.cwd));
}

TEST_F(Request, ResidentProgramIsAskedToQuitAndCancelStartsNothing) {
    // Set in the loaded script only, which is enough to add the request to quit to the question.
    worker.script.tsr = true;
    prompter.answers = {kIdCancel};
    EXPECT_FALSE(setup::RequestRemoval(worker, prompter, launcher));
    EXPECT_EQ(prompter.asked, std::vector<std::string>{"ラクダ便を削除します。" +
                                                       std::string(text::kRemoveAskTsr)});
    EXPECT_TRUE(launcher.started.empty());
}

TEST_F(Request, WorkerThatCannotStartIsReportedAndLeavesNoCopy) {
    // The launcher still records the failed start, which is how the test learns the folder that
    // must be gone.
    launcher.start_works = false;
    EXPECT_FALSE(setup::RequestRemoval(worker, prompter, launcher));
    EXPECT_EQ(prompter.asked.back(), text::kWorkerStartFailed);
    EXPECT_FALSE(fs::exists(launcher.started.at(0).cwd));
}

TEST_F(Request, OwnCopyElsewhereIsNotDeleted) {
    // Given a setup that is not in a folder made for a copy, the call must leave it alone.
    setup::DeleteOwnCopy(box.dest() + "setup");
    EXPECT_TRUE(fs::exists(box.dest() + "setup"));
}

}  // namespace

// The install script, the command line, the registration's folder and "Reg" values.
#include <gtest/gtest.h>

#include "setup/removal.h"
#include "setup/uninstall.h"
#include "tests/setup/sandbox.h"

namespace {

using namespace setup_test;

// The text ends inside [Install], so a case can append "1=rakuda\n" and it lands in that section.
// Anything meant for another section has to bring its own header first, as the [Group] and [Link]
// cases do.
constexpr char kHead[] = "[Install]\nTitle=ラクダ便\nFolder=Rakuda\n";

// The path rules are about whole components: "bin/../../x" is refused, yet "a..b/..c" loads
// because no component there is exactly "..". One bad entry refuses the whole script, even when
// entry 1 is good.
TEST(Script, BrokenScriptsAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"complete", std::string(kHead) + "1=rakuda\n", true},
        {"no file", "", false},
        {"no Title", "[Install]\nFolder=Rakuda\n1=rakuda\n", false},
        {"no Folder", "[Install]\nTitle=ラクダ便\n1=rakuda\n", false},
        {"no entry 1", std::string(kHead) + "2=rakuda\n", false},
        {"Folder with a slash", "[Install]\nTitle=T\nFolder=a/b\n1=x\n", false},
        {"Folder ..", "[Install]\nTitle=T\nFolder=..\n1=x\n", false},
        {"Folder with a backslash", "[Install]\nTitle=T\nFolder=a\\b\n1=x\n", false},
        {"target climbs out", std::string(kHead) + "1=rakuda,../../.bashrc\n", false},
        {"target climbs out deeper", std::string(kHead) + "1=rakuda,bin/../../x\n", false},
        {"absolute target", std::string(kHead) + "1=rakuda,/etc/passwd\n", false},
        {"absolute source", std::string(kHead) + "1=/etc/passwd,rakuda\n", false},
        {"target is a folder", std::string(kHead) + "1=rakuda,bin/\n", false},
        {"second entry bad", std::string(kHead) + "1=rakuda\n2=a,..\n", false},
        {"group target out", std::string(kHead) + "1=rakuda\n[Group]\n1=名前,../x\n", false},
        {"icon out", std::string(kHead) + "Icon=../i.png\n1=rakuda\n", false},
        {"dots inside names", std::string(kHead) + "1=rakuda,a..b/..c\n", true},
        {"links",
         std::string(kHead) + "DesktopId=jp.kaze.Rakuda\n1=rakuda\n[Link]\n1=rakuda,bin/r\n", true},
        {"link without its place", std::string(kHead) + "1=rakuda\n[Link]\n1=rakuda\n", false},
        {"link climbs out", std::string(kHead) + "1=rakuda\n[Link]\n1=rakuda,../bin/r\n", false},
        {"link target out", std::string(kHead) + "1=rakuda\n[Link]\n1=/bin/sh,bin/r\n", false},
        {"desktop id with a slash", std::string(kHead) + "DesktopId=a/b\n1=rakuda\n", false},
    };
    for (const Case& c : cases) {
        // A new sandbox for each case keeps a script written earlier from standing in for a
        // missing one.
        Sandbox box;
        // An empty text writes no setup.inf at all, so "no file" tests absence and not an empty
        // script.
        if (!c.text.empty()) box.WriteScript(c.text);
        // StartUp is called directly because Sandbox::Start expects a session and would report a
        // failure for each refused script.
        EXPECT_EQ(setup::StartUp(box.setup_path(), box.registry()).has_value(), c.loads) << c.name;
    }
}

// Sources resolve against the package folder and targets against the install folder. Only strings
// are compared and nothing is installed, so using the real default parent does no harm here.
TEST(Script, EntriesResolveAgainstBothFolders) {
    Sandbox box;
    box.WriteScript(std::string(kHead) +
                    "TSR=1\n1=rakuda\n2=readme.txt,doc/readme.txt\n"
                    "[Group]\n1=ラクダ便,rakuda,/ALL /AD\n2=説明,doc/readme.txt\n3=nocomma\n");
    const setup::Session s = box.Start();
    const std::string pkg = box.package().string() + "/";
    const std::string dest = setup::DefaultParent() + "Rakuda/";
    EXPECT_EQ(s.install_folder, dest);
    EXPECT_TRUE(s.script.tsr);
    // Number -1 is the setup program and 0 its script; the script's own entries count from 1.
    // Entry 1 names no target and therefore keeps its source name.
    struct Case {
        int n;
        std::string source, target;
    } cases[] = {
        {-1, pkg + "setup", dest + "setup"},
        {0, pkg + "setup.inf", dest + "setup.inf"},
        {1, pkg + "rakuda", dest + "rakuda"},
        {2, pkg + "readme.txt", dest + "doc/readme.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.InstallFile(c.n).source, c.source) << c.n;
        EXPECT_EQ(s.InstallFile(c.n).target, c.target) << c.n;
    }
    // The value splits at commas into name, target and arguments, and the blank inside "/ALL /AD"
    // survives. A group target resolves against the install folder, not the package.
    EXPECT_EQ(s.GroupItem(1).name, "ラクダ便");
    EXPECT_EQ(s.GroupItem(1).target, dest + "rakuda");
    EXPECT_EQ(s.GroupItem(1).args, "/ALL /AD");
    EXPECT_EQ(s.GroupItem(2).args, "");
    // An entry without a comma gives an empty name, and the script still loads.
    EXPECT_EQ(s.GroupItem(3).name, "");
}

TEST(Script, TsrIsOnlyTheDigitOne) {
    // Only the first element spells out std::pair: the loop's element type is deduced from it, and
    // the bare braces convert to that.
    for (const auto& [value, tsr] : {std::pair{"1", true}, {"0", false}, {"yes", false}}) {
        Sandbox box;
        box.WriteScript(std::string(kHead) + "TSR=" + value + "\n1=rakuda\n");
        EXPECT_EQ(box.Start().script.tsr, tsr) << value;
    }
}

// Both sessions share one sandbox and so one registry; the value written between them is the only
// difference. The registered folder is taken whole, without "Rakuda" being appended.
TEST(Script, EarlierInstallationGivesTheDefaultFolder) {
    Sandbox box;
    box.WriteScript(std::string(kHead) + "1=rakuda\n");
    EXPECT_EQ(box.Start().install_folder, setup::DefaultParent() + "Rakuda/");
    ASSERT_TRUE(box.registry().SetString(platform::Hive::LocalMachine,
                                         setup::UninstallKey("Rakuda"), "UninstallString",
                                         "\"/srv/tools/ラクダ/setup\" /r"));
    EXPECT_EQ(box.Start().install_folder, "/srv/tools/ラクダ/");
}

// The program has to be separated from its arguments before the last slash is sought: in
// "/opt/Rakuda/setup /r" the last slash of the whole text belongs to "/r". Quotes keep a path with
// a blank together, and a command without a folder gives an empty string.
TEST(Script, FolderOfTheRegisteredCommand) {
    struct Case {
        const char* command;
        const char* folder;
    } cases[] = {
        {"\"/opt/Rakuda/setup\" /r", "/opt/Rakuda/"},
        {"\"/opt/with blank/setup\" /r", "/opt/with blank/"},
        {"/opt/Rakuda/setup /r", "/opt/Rakuda/"},
        {"setup /r", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(setup::FolderOfCommand(c.command), c.folder) << c.command;
}

// The letters work with or without the slash, and "R" counts as "/r". Worker mode needs a path,
// either as a second argument or after a blank in the same one; "x" alone falls back to Install,
// as unknown words do.
TEST(Script, CommandLineChoosesTheMode) {
    using Mode = setup::CommandLine::Mode;
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        std::string path;
    } cases[] = {
        {{}, Mode::Install, ""},
        {{"/r"}, Mode::Request, ""},
        {{"R"}, Mode::Request, ""},
        {{"x", "/opt/R/setup"}, Mode::Worker, "/opt/R/setup"},
        {{"/x /opt/R/setup"}, Mode::Worker, "/opt/R/setup"},
        {{"x"}, Mode::Install, ""},
        {{"/help"}, Mode::Install, ""},
    };
    for (const Case& c : cases) {
        const setup::CommandLine line = setup::ParseCommandLine(c.args);
        EXPECT_EQ(line.mode, c.mode) << testing::PrintToString(c.args);
        EXPECT_EQ(line.installed_setup, c.path) << testing::PrintToString(c.args);
    }
}

// The hive name must match in full and be followed by a backslash and a real key, so
// "HKEY_CURRENT_USERX" and a name followed by nothing but backslashes are refused. The key comes
// back without its leading backslash.
TEST(Script, RegEntriesNameAHiveAndAKeyBelowIt) {
    using platform::Hive;
    struct Case {
        const char* value;
        bool ok;
        Hive hive;
        const char* key;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Example", true, Hive::CurrentUser, "Software\\Example"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", true, Hive::LocalMachine, "SOFTWARE\\X"},
        {"HKEY_CLASSES_ROOT\\.rsf", true, Hive::ClassesRoot, ".rsf"},
        {"HKEY_CURRENT_USER", false, Hive::CurrentUser, ""},
        {"HKEY_CURRENT_USER\\", false, Hive::CurrentUser, ""},
        {"HKEY_CURRENT_USER\\\\", false, Hive::CurrentUser, ""},
        {"HKEY_CURRENT_USERX\\Software", false, Hive::CurrentUser, ""},
        {"HKCU\\Software", false, Hive::CurrentUser, ""},
    };
    for (const Case& c : cases) {
        Hive hive = Hive::CurrentUser;
        std::string key;
        ASSERT_EQ(setup::ParseRegEntry(c.value, hive, key), c.ok) << c.value;
        // After a refusal the outputs are not checked, so hive and key in those rows are mere
        // fillers.
        if (!c.ok) continue;
        EXPECT_EQ(hive, c.hive) << c.value;
        EXPECT_EQ(key, c.key) << c.value;
    }
}

}  // namespace

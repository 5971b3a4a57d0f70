/*
 * Runs `rakuda-cli reg` on a temporary home and judges it by exit code, output and what the
 * settings store holds afterwards. Most tests write a .reg file, import it, and then read the
 * result back through `reg export`; the password test opens the store directly instead. Each test
 * creates its TempHome before the first run, so that the commands in it share one store and start
 * from an empty one. The two constants are a pair: the export of the first must give exactly the
 * second.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/protect.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunCli;
using testing_support::WriteFile;

const char kFile[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\Settings]\r\n"
    "\"SaveDirectory\"=\"/home/u/ダウンロード/\"\r\n"
    "\"RegVer\"=dword:0000006a\r\n"
    "\"Icon\"=hex:00,01\r\n"
    "\r\n";

// The same key as exported: line feeds only, and without the `Icon` value.
const char kExpected[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\Settings]\n"
    "\"SaveDirectory\"=\"/home/u/ダウンロード/\"\n"
    "\"RegVer\"=dword:0000006a\n"
    "\n";

TEST(RegCli, ImportThenExportToStdoutAndFile) {
    testing_support::TempHome home;
    const std::string in = home.dir().str() + "/in.reg";
    const std::string out = home.dir().str() + "/out.reg";
    WriteFile(in, kFile);
    auto imported = RunCli({"reg", "import", in});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    // The skipped value is reported by its line number, but it does not make the import fail.
    EXPECT_NE(imported.err.find("6 行目"), std::string::npos) << imported.err;  // hex skipped

    // The short root name HKCU is accepted as well as the full one used below.
    auto shown = RunCli({"reg", "export", "HKCU\\Software\\Kaze\\Rakuda\\Settings"});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out, kExpected);
    auto written = RunCli({"reg", "export", "HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda", out});
    EXPECT_EQ(written.exit_code, 0) << written.err;
    EXPECT_EQ(written.out, "");
    // The export named the parent key, so finding this value shows that subkeys are included.
    EXPECT_NE(ReadFile(out).find("\"RegVer\"=dword:0000006a\n"), std::string::npos);
}

TEST(RegCli, MalformedFileImportsNothingAndFails) {
    testing_support::TempHome home;
    const std::string in = home.dir().str() + "/bad.reg";
    WriteFile(in, std::string(kFile) + "\"Broken\"=dword:\r\n");
    auto result = RunCli({"reg", "import", in});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("8 行目"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("何も読み込みませんでした"), std::string::npos) << result.err;
    // Good values stood before the broken line. An absent key shows that the import is all or
    // nothing.
    EXPECT_EQ(RunCli({"reg", "export", "HKCU\\Software\\Kaze"}).exit_code, 1);  // still absent
}

// Earlier versions stored reserve-set passwords in clear; the store must never hold one.
TEST(RegCli, ClearReservePasswordsAreProtectedOnImport) {
    testing_support::TempHome home;
    const std::string secret = "Zq7-clear-pw";
    const std::string sealed = platform::ProtectString("sealed-pw");
    const std::string in = home.dir().str() + "/sets.reg";
    // Set `a` has a clear password under a mixed-case name, set `b` one that is already protected.
    // The first must be protected, and the second kept as it is, not protected twice.
    WriteFile(in,
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\ReserveList\\a]\r\n"
              "\"NAME\"=\"set\"\r\n\"Password\"=\"" +
                  secret +
                  "\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\ReserveList\\b]\r\n"
                  "\"PASSWORD\"=\"" +
                  sealed + "\"\r\n");
    auto imported = RunCli({"reg", "import", in});
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    {
        auto store = platform::Registry::OpenDefault(nullptr);
        ASSERT_TRUE(store);
        const std::string sets = "Software\\Kaze\\Rakuda\\ReserveList\\";
        const std::string a =
            store->GetString(platform::Hive::CurrentUser, sets + "a", "PASSWORD", "");
        EXPECT_TRUE(platform::IsProtected(a)) << a;
        EXPECT_EQ(platform::UnprotectString(a), secret);
        EXPECT_EQ(store->GetString(platform::Hive::CurrentUser, sets + "b", "PASSWORD", ""),
                  sealed);
    }
    // The input file itself holds the clear password and lies in the folder scanned next.
    std::filesystem::remove(in);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.dir().path())) {
        EXPECT_EQ(ReadFile(entry.path()).find(secret), std::string::npos) << entry.path();
    }
}

TEST(RegCli, ExitCodes) {
    testing_support::TempHome home;
    // 2 stands for a wrong command line, including an unknown root key; 1 for a proper command
    // that failed, as on a missing file, key or target folder. A bare `reg export` succeeds even
    // on an empty store.
    struct {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{"reg"}, 2},
        {{"reg", "frob"}, 2},
        {{"reg", "import"}, 2},
        {{"reg", "import", "a", "b"}, 2},
        {{"reg", "export", "k", "f", "extra"}, 2},
        {{"reg", "export", "HKEY_USERS\\x"}, 2},
        {{"reg", "import", home.dir().str() + "/missing.reg"}, 1},
        {{"reg", "export", "HKCU\\No\\Such\\Key"}, 1},
        {{"reg", "export", "HKCU", home.dir().str() + "/no/folder.reg"}, 1},
        {{"reg", "export"}, 0},
        {{"reg", "--help"}, 0},
        {{"reg", "export", "--help"}, 0},
    };
    for (const auto& c : cases) {
        auto result = RunCli(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args.back() << ": " << result.err;
        if (c.exit_code != 0) {
            EXPECT_NE(result.err, "") << c.args.back();
        }
    }
    EXPECT_NE(RunCli({"reg", "--help"}).out.find("rakuda-cli reg import"), std::string::npos);
}

}  // namespace

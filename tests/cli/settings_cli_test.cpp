/*
 * Runs the command line's settings command and checks its output, the registry store it leaves
 * behind and its exit code. Each test or table case makes its TempHome before the store or the
 * command is touched, and both are then expected to meet in the same default store: one test reads
 * what the command wrote, another writes values for the command to print. Settings are compared as
 * whole lines, while the exit code table only searches for a piece of text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/registry.h"
#include "platform/xdg.h"
#include "tests/support/test_support.h"

namespace {

using platform::Hive;
using platform::Registry;
using testing_support::RunCli;

constexpr char kAppKey[] = "Software\\Kaze\\Rakuda";

// A final newline adds no empty element, so the size of the result is the number of printed lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SettingsCli, PrintsTheDefaultsOfAFirstStartAndMarksTheReserveStore) {
    testing_support::TempHome home;
    auto result = RunCli({"settings"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    auto lines = Lines(result.out);
    // The count is exact, although only ten of the lines are compared below; a setting that is
    // added or dropped has to change it.
    EXPECT_EQ(lines.size(), 71u);
    for (const std::string& line :
         {std::string("BaseURL=http://"), std::string("DLThreadNum=2"),
          std::string("FrameLeft=-2147483648"), std::string("Check0=1"),
          std::string("Title5=その他ファイル"), std::string("UseResume=1"),
          std::string("RasDialTimeout=120"), std::string("UseNetrc=0"),
          std::string("SplitSizeMB=0"), "SaveDirectory=" + platform::DownloadDir() + "/"}) {
        EXPECT_TRUE(HasLine(lines, line)) << line;
    }

    auto store = Registry::OpenDefault(nullptr);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SubKeys(Hive::CurrentUser, kAppKey), std::vector<std::string>{"ReserveList"});
    const std::string reserve = std::string(kAppKey) + "\\ReserveList";
    // The fallbacks differ from the expected values, so a missing value fails: -1 against 0 here,
    // 0 against non-zero below.
    EXPECT_EQ(store->GetInt(Hive::CurrentUser, reserve, "SETS", -1), 0);
    EXPECT_NE(store->GetInt(Hive::CurrentUser, reserve, "LAST UPDATE", 0), 0);
}

TEST(SettingsCli, PrintsStoredValuesAfterTheLoadRules) {
    testing_support::TempHome home;
    {
        // The inner block closes the store before the command opens it.
        auto store = Registry::OpenDefault(nullptr);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->SetInt(Hive::CurrentUser, std::string(kAppKey) + "\\Settings",
                                  "DLThreadNum", 7));
        ASSERT_TRUE(store->SetString(Hive::CurrentUser, std::string(kAppKey) + "\\Resent Data List",
                                     "BaseURL 3", "http://例え.jp/"));
    }
    auto result = RunCli({"settings"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    auto lines = Lines(result.out);
    // The stored 7 comes out as 3, and the lone "BaseURL 3" moves up to index 0.
    EXPECT_TRUE(HasLine(lines, "DLThreadNum=3"));
    EXPECT_TRUE(HasLine(lines, "RecentBaseURLs0=http://例え.jp/"));
}

TEST(SettingsCli, ExitCodes) {
    struct Case {
        std::vector<std::string> args;
        bool store_is_a_folder;
        int exit_code;
        const char* in_output;  // standard output for 0, standard error otherwise
    } cases[] = {
        {{"settings", "--help"}, false, 0, "使い方: rakuda-cli settings"},
        {{"settings", "extra"}, false, 2, "引数が正しくありません"},
        {{"settings"}, true, 1, "registry.sqlite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        testing_support::TempHome home;
        // A folder where the database file belongs makes opening the store fail.
        if (c.store_is_a_folder) std::filesystem::create_directories(Registry::DefaultPath());
        auto result = RunCli(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code);
        const std::string& text = c.exit_code == 0 ? result.out : result.err;
        EXPECT_NE(text.find(c.in_output), std::string::npos) << text;
    }
}

}  // namespace

// rakuda-cli serial and extract, run as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::RunCli;

TEST(SerialCli, PrintsOneUrlALine) {
    const auto result = RunCli({"serial", "http://host/pics", "img%03d.jpg", "9", "11"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "http://host/pics/img009.jpg\nhttp://host/pics/img010.jpg\nhttp://host/pics/img011.jpg\n");
}

TEST(SerialCli, RefusalsAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {{"serial", "http://h/", "%s%n.jpg", "1", "2"},
         1,
         "ベースファイル名に書式指定子がありません"},
        {{"serial", "http://h/", "%d.jpg", "5", "4"}, 1, "開始番号が終了番号より大きな値"},
        {{"serial", "http://h/", "%d.jpg", "1"}, 2, "引数が正しくありません"},
        {{"serial", "http://h/", "%d.jpg", "-1", "4"}, 2, "引数が正しくありません"},
        {{"serial", "http://h/", "%d.jpg", "1", "10000"}, 2, "引数が正しくありません"},
    };
    for (const Case& c : cases) {
        const auto result = RunCli(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args[2];
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace

// The live line of get on a terminal: the widths of text and what gives way when the
// terminal is narrow. The program runs on a pseudo-terminal of 40, 80 and 200 columns.
#include "cli/live_line.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

using cli::DisplayWidth;
using cli::FitLiveLine;
using cli::WorkerProgress;

// The program's character type, whatever the locale of the test.
class LiveLine : public ::testing::Test {
protected:
    void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(LiveLine, WidthsAndCuts) {
    EXPECT_EQ(DisplayWidth("a.bin"), 5);
    EXPECT_EQ(DisplayWidth("写真.jpg"), 8);
    EXPECT_EQ(DisplayWidth("ﾀﾞｲｱﾙ"), 5);              // half-width katakana
    EXPECT_EQ(DisplayWidth("①"), 2);                  // ambiguous: as a Japanese terminal shows it
    EXPECT_EQ(DisplayWidth("か\xe3\x82\x99"), 2);     // a combining mark takes none
    EXPECT_EQ(DisplayWidth("\xff"), 2);               // a terminal shows U+FFFD, of ambiguous width
    EXPECT_EQ(cli::CutToWidth("写真.jpg", 3), "写");  // never half a character
    EXPECT_EQ(cli::ShortenMiddle("long_name_of_a_file.bin", 11), "long_~e.bin");
    EXPECT_EQ(cli::ShortenMiddle("写真アルバム夏休み.jpg", 12), "写真ア~.jpg");
    EXPECT_EQ(cli::ShortenMiddle("a.bin", 11), "a.bin");
}

TEST_F(LiveLine, WhatGivesWayWhenTheTerminalIsNarrow) {
    const std::vector<WorkerProgress> three = {
        {"写真アルバム二〇二四年夏休みの思い出.jpg", "  123456", "12%"},
        {"a.bin", "      10", "1%"},
        {"long_name_of_a_file_in_the_list.zip", " 9999999", "99%"},
    };
    const std::string status = "a.bin [500KB]をダウンロード中";
    struct Case {
        int columns;
        const char* line;
    };
    const Case cases[] = {
        {200,
         "3/10 [1] 写真アルバム二〇二四年夏休みの思い出.jpg 123456 12% [2] a.bin 10 1% [3] "
         "long_name_of_a_file_in_the_list.zip 9999999 99% a.bin [500KB]をダウンロード中"},
        {120,  // the byte counts give way first
         "3/10 [1] 写真アルバム二〇二四年夏休みの思い出.jpg 12% [2] a.bin 1% [3] "
         "long_name_of_a_file_in_the_list.zip 99%"},
        {80, "3/10 [1] 写真アルバ~思い出.jpg 12% [2] a.bin 1% [3] long_name_o~e_list.zip 99%"},
        {50, "3/10 [1] 12% [2] 1% [3] 99%"},  // names shorter than 8 columns say nothing
        {40, "3/10 [1] 12% [2] 1% [3] 99%"},
        {20, "3/10 [1] 12% [2] 1%"},
        {1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string line = FitLiveLine("3/10", three, status, c.columns);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(DisplayWidth(line), c.columns - 1);
    }
    // Before the first worker starts: the count and the status.
    EXPECT_EQ(FitLiveLine("", {{"", "", ""}}, "実行中", 80), " 実行中");
}

// Columns of what the program drew, counted apart from the program's own rule: a
// character of more than one byte as two.
int Columns(const std::string& text) {
    int columns = 0;
    for (unsigned char c : text) columns += c < 0x80 ? 1 : c >= 0xC0 ? 2 : 0;
    return columns;
}

// get -j 3 on terminals of 40, 80 and 200 columns, and on one made narrow during the run:
// each redraw fits the width and stays on its row. The runs go side by side; the rate limit
// keeps them long enough for all three workers (they start half a second apart) and many
// redraws.
TEST(LiveLineOnATerminal, EachRedrawFitsTheWidthAndStaysOnItsRow) {
    using namespace testing_support;
    TempHome home;
    TempDir root;
    std::vector<std::string> names = {"写真アルバム二〇二四年夏休みの思い出その一.bin",
                                      "写真アルバム二〇二四年夏休みの思い出その二.bin",
                                      "long_name_of_the_third_file_in_the_list.bin"};
    for (int i = 4; i <= 5; ++i) names.push_back("file" + std::to_string(i) + ".bin");
    for (const std::string& name : names) WriteFile(root.path() / name, std::string(200000, 'x'));
    NginxPeer web(root.path());
    struct Case {
        int columns;
        int resized_to;  // 0: the width stays
    };
    const Case cases[] = {{40, 0}, {80, 0}, {200, 0}, {200, 40}};
    std::vector<std::unique_ptr<TempDir>> outs;
    std::vector<std::unique_ptr<TerminalCli>> runs;
    for (const Case& c : cases) {
        outs.push_back(std::make_unique<TempDir>());
        std::vector<std::string> args = {"get", "-o",       outs.back()->str(),
                                         "-j3", "--no-log", "--limit-rate=250k"};
        for (const std::string& name : names) args.push_back(web.http_url() + "/" + name);
        runs.push_back(std::make_unique<TerminalCli>(args, c.columns));
        ASSERT_TRUE(runs.back()->started());
    }
    ASSERT_TRUE(runs[3]->WaitFor("[3]"));
    runs[3]->Resize(cases[3].resized_to);

    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.columns) + " " + std::to_string(c.resized_to));
        TerminalCli& cli = *runs[i];
        EXPECT_EQ(cli.Finish(), 0) << cli.output();
        const std::string& output = cli.output();
        const size_t end = output.find("すべて正常終了");
        ASSERT_NE(end, std::string::npos) << output;
        const std::string live = output.substr(0, end);
        EXPECT_EQ(live.find('\n'), std::string::npos) << live;  // no redraw left its row
        std::vector<std::string> redraws;
        for (size_t at = 0, next; at < live.size(); at = next + 1) {
            next = std::min(live.find('\r', at), live.size());
            std::string segment = live.substr(at, next - at);
            if (segment.starts_with("\x1b[K")) segment.erase(0, 3);
            if (!segment.empty()) redraws.push_back(segment);
        }
        ASSERT_FALSE(redraws.empty()) << live;
        bool three = false, whole_name = false;
        for (const std::string& line : redraws) {
            EXPECT_LE(Columns(line), c.columns - 1) << line;
            three = three || line.find("[3]") != std::string::npos;
            whole_name = whole_name || line.find(names[0]) != std::string::npos;
        }
        EXPECT_TRUE(three) << live;
        if (c.columns == 200) {  // room enough: nothing is shortened
            EXPECT_TRUE(whole_name) << live;
        }
        if (c.resized_to != 0) {
            EXPECT_LE(Columns(redraws.back()), c.resized_to - 1) << live;
        }
        for (const std::string& name : names)
            EXPECT_EQ(ReadFile(outs[i]->path() / name).size(), 200000u) << name;
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::RunCli;

// EUC-JP "あ" with a half-width "ｶﾞ" (SS2 pairs), a line feed and a NUL; Shift_JIS out.
const std::string kEucInput("\xa4\xa2\x8e\xb6\x8e\xde\nx\0y", 10);
// ｶ and ﾞ are joined into one full-width ガ, 83 4B, and the line feed becomes CR LF. The explicit
// length 9 keeps the NUL, at which a plain literal would end.
const std::string kSjisOutput("\x82\xa0\x83\x4b\r\nx\0y", 9);

TEST(ConvertCli, StandardInputToShiftJis) {
    const auto result = RunCli({"convert"}, kEucInput);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, kSjisOutput);
}

TEST(ConvertCli, FileOrDashToShiftJis) {
    testing_support::TempDir dir;
    const auto path = dir.path() / "page.html";
    // ISO-2022-JP this time: the escapes switch to two-byte characters and back, and 30 21 becomes
    // 88 9F. No option names the input encoding.
    testing_support::WriteFile(path, "\x1b$B\x30\x21\x1b(B\n");
    const auto from_file = RunCli({"convert", path.string()});
    EXPECT_EQ(from_file.exit_code, 0) << from_file.err;
    EXPECT_EQ(from_file.out, "\x88\x9f\r\n");
    const auto from_dash = RunCli({"convert", "-"}, kEucInput);
    EXPECT_EQ(from_dash.out, kSjisOutput);
}

TEST(ConvertCli, CharactersBeyondJisX0208) {
    struct {
        std::string in, out;
    } const cases[] = {
        // Shift_JIS "髙 山﨑": CP932's IBM extensions stay as they are.
        {"\xfb\xfc \x8e\x52\xfa\xb1\n", "\xfb\xfc \x8e\x52\xfa\xb1\r\n"},
        // EUC-JP "前丂後": the JIS X 0212 character becomes one 〓, the rest is kept.
        {"\xc1\xb0\x8f\xb0\xa1\xb8\xe5\n", "\x91\x4f\x81\xac\x8c\xe3\r\n"},
    };
    for (const auto& c : cases) {
        const auto result = RunCli({"convert"}, c.in);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

TEST(ConvertCli, FailuresAndUsage) {
    testing_support::TempDir dir;
    // Exit code 1 means the input could not be read, 2 that the arguments were wrong; both leave
    // standard output empty.
    struct {
        std::vector<std::string> args;
        int exit_code;
    } const cases[] = {
        {{"convert", (dir.path() / "missing.html").string()}, 1},
        {{"convert", dir.str()}, 1},  // a folder opens but cannot be read
        {{"convert", "a", "b"}, 2},
        {{"convert", "--level"}, 2},
    };
    for (const auto& c : cases) {
        const auto result = RunCli(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args.back();
        EXPECT_TRUE(result.out.empty()) << c.args.back();
        EXPECT_FALSE(result.err.empty()) << c.args.back();
    }
}

TEST(ConvertCli, HelpIsJapanese) {
    const auto result = RunCli({"convert", "--help"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("使い方: rakuda-cli convert"), std::string::npos);
}

}  // namespace

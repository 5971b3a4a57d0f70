// The option reading that every rakuda-cli command shares: getopt_long's forms and errors.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/test_support.h"

namespace {

using cli::OperandOrder;
using cli::OptionSpec;

// These ids tie each row of kSpecs to the options given. Parse prints the option's text, not its
// id, so only ValuesAndNumbers uses one directly.
enum { kOutput, kThreads, kQuiet, kNoLog, kNoResume, kComment };

// A row with a fourth text takes a value, and that text completes the message "には…が必要です". The
// space before "1〜3" keeps the digit apart from は. A short letter of 0 leaves only the long form.
// "no-log" and "no-resume" share a prefix on purpose: "--no" fits both, "--no-r" only one.
const OptionSpec kSpecs[] = {
    {kOutput, "output", 'o', "保存フォルダ"},
    {kThreads, "threads", 'j', " 1〜3 の数"},
    {kQuiet, "quiet", 'q'},
    {kNoLog, "no-log"},
    {kNoResume, "no-resume"},
    {kComment, "comment", 0, "コメント"},
};

// What a parse gave, in one line: "o=DIR j=2 | URL" (options as id=value, then operands),
// "help", or the message.
std::string Parse(const std::vector<std::string>& args,
                  OperandOrder order = OperandOrder::Anywhere) {
    std::string error;
    const auto parsed = cli::ParseArguments(args, kSpecs, &error, order);
    if (!parsed) return "error: " + error;
    if (parsed->help) return "help";
    std::string text;
    // Short options keep their short form, while an abbreviated long name comes back in full:
    // "--out=DIR" prints "--output=DIR". An option without a value prints an empty one, as in
    // "-q=".
    for (const auto& o : parsed->options) text += o.as_given + "=" + o.value + " ";
    text += "|";
    for (const auto& operand : parsed->operands) text += " " + operand;
    return text;
}

TEST(CliOptions, EveryFormOfGetoptLong) {
    struct Case {
        std::vector<std::string> args;
        const char* parsed;
    };
    // Letters can be bunched until one takes a value, which swallows the rest of the argument:
    // "-qoDIR" is -q and then -o with DIR. If nothing is left, as in "-qj", the next argument is
    // the value.
    const Case cases[] = {
        {{"-o", "DIR", "URL"}, "-o=DIR | URL"},
        {{"-oDIR", "URL"}, "-o=DIR | URL"},
        {{"--output", "DIR", "URL"}, "--output=DIR | URL"},
        {{"--output=DIR", "URL"}, "--output=DIR | URL"},
        {{"--output=", "URL"}, "--output= | URL"},
        {{"--out=DIR"}, "--output=DIR |"},  // an unambiguous abbreviation
        {{"URL", "-o", "DIR", "URL2"}, "-o=DIR | URL URL2"},
        {{"-qj2", "URL"}, "-q= -j=2 | URL"},
        {{"-qj", "2"}, "-q= -j=2 |"},
        {{"-qoDIR"}, "-q= -o=DIR |"},
        {{"-o", "-q"}, "-o=-q |"},  // a value may begin with "-"
        {{"-", "-o", "D"}, "-o=D | -"},
        {{"--", "-o", "--quiet"}, "| -o --quiet"},
        {{"URL", "--", "-x"}, "| URL -x"},
        {{"--comment", "メモ", "--no-log"}, "--comment=メモ --no-log= |"},
        {{"--no-r"}, "--no-resume= |"},
        {{"URL", "--help"}, "help"},
        {{"-qh"}, "help"},
        {{"--", "--help"}, "| --help"},
        {{}, "|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parsed);
        EXPECT_EQ(Parse(c.args), c.parsed);
    }
}

TEST(CliOptions, ErrorsNameTheArgument) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The message names the part at fault, not the whole argument: "--bogus=1" loses its value,
    // and "-qx" is reported as "-x" because q is known.
    const Case cases[] = {
        {{"--bogus"}, "error: 不明なオプションです: --bogus"},
        {{"--bogus=1"}, "error: 不明なオプションです: --bogus"},
        {{"-x"}, "error: 不明なオプションです: -x"},
        {{"-qx"}, "error: 不明なオプションです: -x"},
        {{"-o"}, "error: -o には保存フォルダが必要です"},
        {{"URL", "--output"}, "error: --output には保存フォルダが必要です"},
        {{"-qj"}, "error: -j には 1〜3 の数が必要です"},
        {{"--no-log=yes"}, "error: --no-log には値を付けられません"},
        {{"--no"}, "error: オプションが一つに決まりません: --no (--no-log, --no-resume)"},
        {{"-Q"}, "error: 不明なオプションです: -Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(Parse(c.args), c.error);
    }
}

// A command with subcommands reads its own options up to the subcommand only.
TEST(CliOptions, OptionsFirstStopsAtTheFirstOperand) {
    // "run" ends the reading, so "-o" and "x" stay operands for the subcommand. For the same
    // reason a "--help" after it is not answered here.
    EXPECT_EQ(Parse({"-q", "run", "-o", "x"}, OperandOrder::OptionsFirst), "-q= | run -o x");
    EXPECT_EQ(Parse({"run", "--help"}, OperandOrder::OptionsFirst), "| run --help");
    EXPECT_EQ(Parse({"--help", "run"}, OperandOrder::OptionsFirst), "help");
}

TEST(CliOptions, ValuesAndNumbers) {
    const cli::GivenOption threads{kThreads, "--threads", "4"};
    EXPECT_EQ(cli::ValueError(threads, kSpecs), "--threads には 1〜3 の数が必要です");
    EXPECT_EQ(cli::Number("3", 1, 3), 3);
    // Refused are the empty text, values just outside 1 to 3, trailing or leading characters,
    // signs, and a number too large for a 32-bit int.
    for (const char* bad : {"", "4", "0", "2x", " 2", "+2", "-1", "99999999999"})
        EXPECT_FALSE(cli::Number(bad, 1, 3).has_value()) << bad;
}

// Every command reads its arguments through the same rules.
TEST(CliOptions, EveryCommandTakesTheForms) {
    using testing_support::RunCli;
    testing_support::TempHome home;
    testing_support::TempDir root;
    testing_support::WriteFile(root.path() / "a.txt", "a");
    testing_support::NginxPeer web(root.path());
    const std::string out = home.dir().str() + "/out";
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string out;  // a piece of standard output, or of standard error on an error
    };
    // The order matters: "sets show" reads the set that "sets new" stored a row earlier. Without
    // "--", "-%d.jpg" is read as bunched letters and fails at "%".
    const Case cases[] = {
        {{"get", "--no-log", "-qj1", "-o" + out, "--", web.http_url() + "/a.txt"}, 0, ""},
        {{"sets", "new", "毎日", "--comment=朝", "-o" + out}, 0, ""},
        {{"sets", "show", "--", "毎日"}, 0, "コメント：朝\n保存フォルダ：" + out + "/\n"},
        {{"sets", "show", "毎日", "-o", "x"}, 2, "不明なオプションです: -o"},
        {{"serial", "--", "http://h", "-%d.jpg", "1", "2"},
         0,
         "http://h/-1.jpg\nhttp://h/-2.jpg\n"},
        {{"serial", "http://h", "-%d.jpg", "1", "2"}, 2, "不明なオプションです: -%"},
        {{"extract", "--level=9", "page.html"}, 2, "--level には 1, 2, 3 のどれかが必要です"},
        {{"get", "-j4", "http://h/a"}, 2, "-j には 1〜3 の数が必要です"},
        {{"convert", "--bogus"}, 2, "不明なオプションです: --bogus"},
        {{"reg", "--help"}, 0, "使い方:"},
        {{"settings", "-h"}, 0, "使い方: rakuda-cli settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        // Usage errors, exit code 2, are looked for on standard error and everything else on
        // standard output. An empty piece is found in any text, so those rows check the exit code
        // alone.
        EXPECT_NE((c.exit_code == 2 ? r.err : r.out).find(c.out), std::string::npos)
            << r.out << r.err;
    }
    EXPECT_EQ(testing_support::ReadFile(out + "/a.txt"), "a");
}

}  // namespace

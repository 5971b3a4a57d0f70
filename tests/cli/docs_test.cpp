// The manual pages render without a warning and name every option of rakuda-cli; the shell
// completion loads and completes commands, options and the names of reserve sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::RunCli;
using testing_support::RunProcess;

// Runs the real groff, man, lexgrog, bash and zsh over the manual pages and completion scripts and
// compares what they print. The expected options are not listed here: HelpOptions reads them from
// the program's own help, so an option added there but not to the page fails. Completions calls
// the bash completion function directly by filling in the variables that bash would set at a Tab
// key.
const char* const kPages[] = {"rakuda", "rakuda-cli", "rakuda-native-host", "setup"};

std::string Page(const std::string& name, const char* suffix = ".1") {
    return std::string(RAKUDA_MAN_DIR) + "/" + name + suffix;
}

TEST(ManPages, RenderWithoutAWarningAtAnyWidth) {
    for (const std::string name : kPages) {
        SCOPED_TRACE(name);
        // The error output is compared as well as the exit code, because groff can print warnings
        // and still exit with 0. The -k option converts the UTF-8 source before formatting.
        const auto groff = RunProcess({"groff", "-ww", "-man", "-Tutf8", "-k", Page(name)});
        EXPECT_EQ(groff.exit_code, 0);
        EXPECT_EQ(groff.err, "");
        for (const char* width : {"MANWIDTH=40", "MANWIDTH=80", "MANWIDTH=200"}) {
            // This pass reads the compressed page through man itself. The narrow width brings out
            // lines that cannot be broken, which a wide terminal would hide.
            const auto man = RunProcess({"env", width, "man", "--warnings", "-E", "UTF-8", "-l",
                                         "-Tutf8", "-Z", Page(name, ".1.gz")});
            EXPECT_EQ(man.exit_code, 0) << width;
            EXPECT_EQ(man.err, "") << width;
        }
        // whatis reads the name line as it was written.
        EXPECT_NE(RunProcess({"lexgrog", Page(name)}).out.find(": \"" + name + " - "),
                  std::string::npos);
    }
}

// The options a command's --help lists ("-o", "--output", ...).
std::set<std::string> HelpOptions(const std::vector<std::string>& command) {
    std::vector<std::string> args = command;
    args.push_back("--help");
    const std::string help = RunCli(args).out;
    // An option must start the text or follow a space, comma, bracket or bar, so "--no-resume" is
    // not also read as "-resume". The second group holds the name without that leading character.
    static const std::regex option(R"((^|[\s,(|\[])(--?[a-zA-Z][a-zA-Z-]*))");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[2];
        // Keeps "-o" (two characters) and "--output", but drops a single dash followed by several
        // letters.
        if (name.size() == 2 || name.starts_with("--")) options.insert(name);
    }
    return options;
}

TEST(ManPages, TheCliPageNamesEveryCommandAndOption) {
    // The wide setting keeps table rows and phrases on one line, since the checks below look for
    // plain substrings.
    const auto man =
        RunProcess({"env", "MANWIDTH=200", "man", "-E", "UTF-8", "-l", Page("rakuda-cli")});
    ASSERT_EQ(man.exit_code, 0) << man.err;
    const std::vector<std::vector<std::string>> commands = {
        {"get"}, {"sets"}, {"extract"}, {"serial"}, {"convert"}, {"settings"}, {"reg"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        EXPECT_NE(man.out.find("\n   " + command[0]), std::string::npos);  // its subsection
        const std::set<std::string> options = HelpOptions(command);
        for (const std::string& option : options)
            EXPECT_NE(man.out.find(option), std::string::npos) << option;
    }
    // Without this floor, a pattern that matched nothing would give empty sets and the loop above
    // would pass without checking an option.
    EXPECT_GT(HelpOptions({"get"}).size(), 30u);  // the reading of the help finds them
    for (const char* piece :
         {"\n終了ステータス\n", "\n環境変数\n", "\nファイル\n", " 130    Ctrl+C (SIGINT)",
          " 143    SIGTERM", " 129    SIGHUP", "RAKUDA_PASSWORD", "~/.netrc"})
        EXPECT_NE(man.out.find(piece), std::string::npos) << piece;
}

const std::string kBashCompletion = RAKUDA_SOURCE_DIR "/packaging/completion/rakuda-cli.bash";

// What the completion offers for the words typed so far (the last one being completed).
std::vector<std::string> Completions(const std::string& words) {
    // The words are pasted in as shell source, so a caller can write '' for an empty last word.
    // "rakuda-cli se" gives two words and COMP_CWORD 1.
    const std::string script = "source " + kBashCompletion + "; COMP_WORDS=(" + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _rakuda_cli;"
                               " printf '%s\\n' \"${COMPREPLY[@]}\"";
    const auto r = RunProcess({"bash", "-c", script});
    std::vector<std::string> lines;
    // Blank lines are dropped because printf prints one when COMPREPLY is empty; no offers thus
    // gives an empty list.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at) lines.push_back(r.out.substr(at, end - at));
    return lines;
}

TEST(ShellCompletion, BashLoadsItAndCompletesCommandsOptionsAndSetNames) {
    const auto loaded =
        RunProcess({"bash", "-c", "source " + kBashCompletion + " && complete -p rakuda-cli"});
    EXPECT_EQ(loaded.exit_code, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "complete -F _rakuda_cli rakuda-cli\n");

    testing_support::TempHome home;
    for (const char* name : {"朝 の 分", "夜"})
        ASSERT_EQ(RunCli({"sets", "new", name, "-o", home.dir().str()}).exit_code, 0);
    const std::string cli_dir = std::filesystem::path(RAKUDA_CLI_PATH).parent_path();
    // The built program's folder goes first, so looking up rakuda-cli by name finds it before an
    // installed one.
    testing_support::ScopedEnv path("PATH", cli_dir + ":" + std::getenv("PATH"));
    using Lines = std::vector<std::string>;
    EXPECT_EQ(Completions("rakuda-cli se"), (Lines{"serial", "sets", "settings"}));
    EXPECT_EQ(Completions("rakuda-cli get --no-r"), (Lines{"--no-referer", "--no-resume"}));
    EXPECT_EQ(Completions("rakuda-cli get --policy s"), (Lines{"skip"}));
    EXPECT_EQ(Completions("rakuda-cli sets new x --c"), (Lines{"--comment"}));
    // An empty word offers both sets, with the spaces escaped so that the shell takes the name as
    // one argument.
    EXPECT_EQ(Completions("rakuda-cli sets show ''"), (Lines{"朝\\ の\\ 分", "夜"}));
    EXPECT_EQ(Completions("rakuda-cli sets run /A"), (Lines{"/ALL", "/AD", "/AD:"}));
}

TEST(ShellCompletion, ZshLoadsIt) {
    if (access("/usr/bin/zsh", X_OK) != 0) GTEST_SKIP() << "zsh is not installed";
    const std::string folder = RAKUDA_SOURCE_DIR "/packaging/completion";
    // The folder must be in fpath before compinit scans it. -f skips the user's startup files, -u
    // avoids the question about folder permissions and -D writes no dump file.
    const auto r = RunProcess({"zsh", "-f", "-c",
                               "fpath=(" + folder +
                                   " $fpath); autoload -Uz compinit; "
                                   "compinit -u -D; print -r -- $_comps[rakuda-cli]"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "_rakuda-cli\n") << r.err;
}

}  // namespace

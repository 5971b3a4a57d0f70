// rakuda-cli sets, run as a user runs it, on a temporary home.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/support/peers.h"
#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunCli;
using testing_support::TerminalCli;
using testing_support::WriteFile;

// Sets of the list, in order, as `sets list` prints them.
std::vector<std::string> ListedNames(const std::string& listed) {
    std::vector<std::string> names;
    // The search starts at the first newline, which skips the heading line. Each name runs from a
    // newline to the next tab: in "h\na\t2\t2\n" the newline is at 1 and the tab at 3, giving one
    // character, "a". The last newline ends the loop, so a heading alone gives no names.
    for (size_t at = listed.find('\n'); at + 1 < listed.size(); at = listed.find('\n', at + 1)) {
        names.push_back(listed.substr(at + 1, listed.find('\t', at) - at - 1));
    }
    return names;
}

// GoogleTest builds a new fixture object for each test, so each starts with a temporary home of
// its own and no set carries over from another test.
class SetsCliTest : public ::testing::Test {
protected:
    testing_support::ProcessResult Sets(std::vector<std::string> args,
                                        const std::string& input = "") {
        args.insert(args.begin(), "sets");
        return RunCli(args, input);
    }
    std::string Path(const std::string& name) const { return (home.dir().path() / name).string(); }
    // Stores a set through the command itself, with NAME.txt as its list and out/NAME as its
    // folder; later checks rely on that folder. A failed ASSERT here leaves only this helper, and
    // the calling test goes on.
    void NewSet(const std::string& name, const std::string& urls) {
        WriteFile(Path(name + ".txt"), urls);
        const auto r = Sets({"new", name, "-o", Path("out/" + name), "-i", Path(name + ".txt")});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    testing_support::TempHome home;
};

// A list of a few thousand lines with repeats, letter-case variants and rejected lines is
// stored in its order, each URL once byte for byte, every entry ticked.
TEST_F(SetsCliTest, NewFromThousandsOfLinesKeepsOrderAndFirstOccurrences) {
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string url =
            (i % 5 == 0 ? "http://h/P/" : "http://h/p/") + std::to_string(i * 7919 % 1000);
        text += (i % 13 == 0 ? "mailto:x" : url) + "\r\n";
        // The expected list is built by plain comparison, keeping the first occurrence only. The
        // URL is added without the "\r\n" of the input line, so a carriage return left in the
        // store would fail the test.
        if (i % 13 != 0 && std::find(expected.begin(), expected.end(), url) == expected.end())
            expected.push_back(url);
    }
    NewSet("many", text);
    auto r = Sets({"show", "many"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string rows;
    // A row is the tick, the URL and a last field, separated by tabs; the last field is empty
    // here.
    for (const std::string& url : expected) rows += "1\t" + url + "\t\n";
    const size_t at = r.out.find(rows);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The tick and its tab come before the URL, so the first URL of the whole output must stand
    // two characters after the start of the block.
    EXPECT_EQ(r.out.find("http://"), at + 2) << "no row before";
    EXPECT_EQ(r.out.find("http://", at + rows.size()), std::string::npos) << "no row after";
}

TEST_F(SetsCliTest, CreateShowExportImportDelete) {
    // The list mixes both line endings, an empty line, spaces around a URL and a repeat; two
    // entries must remain.
    WriteFile(Path("urls.txt"), "http://h/a.zip\r\n\n  http://h/b.zip  \nhttp://h/a.zip\n");
    auto r = Sets({"new", "毎日", "-o", "/srv/dl", "--comment", "朝の分", "-i", Path("urls.txt")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Sets({"show", "毎日"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("コメント：朝の分\n"), std::string::npos) << r.out;
    // The folder was given without a final slash and is shown with one.
    EXPECT_NE(r.out.find("保存フォルダ：/srv/dl/\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1\thttp://h/a.zip\t\n1\thttp://h/b.zip\t\n"), std::string::npos) << r.out;
    r = Sets({"list"});
    EXPECT_NE(r.out.find("\n毎日\t"), std::string::npos) << r.out;
    // Two entries, both still ticked, give the two equal counts.
    EXPECT_NE(r.out.find("\t2\t2\n"), std::string::npos) << r.out;

    // One exported file serves three imports: without an answer the stored set stays (0), with
    // --yes it is replaced (1), and with --no after the deletion it is added (1).
    ASSERT_EQ(Sets({"export", Path("all.rsf")}).exit_code, 0);
    r = Sets({"import", Path("all.rsf")});  // no terminal: the duplicate is not replaced
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("重複する予約セット[毎日]がありました"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("0 件"), std::string::npos) << r.out;
    r = Sets({"import", Path("all.rsf"), "--yes"});
    EXPECT_NE(r.out.find("1 件"), std::string::npos) << r.out;

    ASSERT_EQ(Sets({"delete", "毎日"}).exit_code, 0);
    EXPECT_EQ(Sets({"show", "毎日"}).exit_code, 1);
    // --no turns down duplicates only. The set was deleted just before, so there is nothing to
    // clash with and it is read in.
    r = Sets({"import", Path("all.rsf"), "--no"});
    EXPECT_NE(r.out.find("1 件"), std::string::npos) << r.out;
    EXPECT_EQ(Sets({"show", "毎日"}).exit_code, 0);
}

TEST_F(SetsCliTest, ControlBytesOfASetReachTheTerminalEscaped) {
    WriteFile(Path("urls.txt"), "http://h/a\x1b]0:x\x07.zip\n");
    // Name, folder, comment and URL each carry control bytes, and the command must accept them:
    // the escaping is tested on output, not on input. The line break in the comment would
    // otherwise let "forged" pass for a line of its own.
    ASSERT_EQ(Sets({"new", "n\x1b[2J", "-o", "/srv/d\x9b", "--comment", "c\r\nforged\x1b[1m", "-i",
                    Path("urls.txt")})
                  .exit_code,
              0);
    ASSERT_EQ(Sets({"export", Path("all.rsf")}).exit_code, 0);
    // The three places where a stored name is printed: show and list write it to standard output,
    // and the import names the duplicate on standard error.
    const std::string outputs[] = {Sets({"show", "n\x1b[2J"}).out, Sets({"list"}).out,
                                   Sets({"import", Path("all.rsf")}).err};
    for (const std::string& out : outputs) {
        // A plain newline is not in this list because it ends the program's own lines; the one
        // inside the comment is checked below as \x0a.
        EXPECT_EQ(out.find_first_of("\x1b\x07\r"), std::string::npos) << out;
        EXPECT_NE(out.find("n\\x1b[2J"), std::string::npos) << out;
    }
    EXPECT_NE(outputs[0].find("コメント：c\\x0d\\x0aforged\\x1b[1m\n"), std::string::npos);
    EXPECT_NE(outputs[0].find("1\thttp://h/a\\x1b]0:x\\x07.zip\t\n"), std::string::npos);
}

TEST_F(SetsCliTest, ImportAsksOnTheTerminalAndLocksNoOtherCopyOutMeanwhile) {
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_EQ(Sets({"new", name, "-o", "/srv/file", "--comment", "from the file"}).exit_code,
                  0);
    }
    ASSERT_EQ(Sets({"export", Path("abc.rsf")}).exit_code, 0);
    // After the export a and c are deleted, and a is then stored again with another folder. The
    // import therefore meets two duplicates, a and b, and one new set, c.
    for (const char* name : {"a", "c"}) ASSERT_EQ(Sets({"delete", name}).exit_code, 0);
    ASSERT_EQ(Sets({"new", "a", "-o", "/srv/stored"}).exit_code, 0);

    TerminalCli cli({"sets", "import", Path("abc.rsf")});
    ASSERT_TRUE(cli.started());
    // The import now waits inside its question. The "sets new" that follows must finish in that
    // state, so the store cannot stay locked while a person thinks.
    ASSERT_TRUE(cli.WaitFor("[y/n] ")) << cli.output();
    // Another copy saves while the question waits for its answer.
    ASSERT_EQ(Sets({"new", "other", "-o", "/srv/other"}).exit_code, 0);
    cli.Type("x\n");  // no answer: asked again
    ASSERT_TRUE(cli.WaitFor("[y/n] ")) << cli.output();
    cli.Type("y\n");  // a is replaced
    ASSERT_TRUE(cli.WaitFor("重複する予約セット[b]")) << cli.output();
    ASSERT_TRUE(cli.WaitFor("[y/n] ")) << cli.output();
    cli.Type("n\n");  // b is kept
    EXPECT_EQ(cli.Finish(), 0) << cli.output();
    // The count covers a, which was replaced, and c, which was new; b was kept and does not count.
    EXPECT_NE(cli.output().find("2 件"), std::string::npos) << cli.output();

    const std::string listed = Sets({"list"}).out;
    std::vector<std::string> names = ListedNames(listed);
    std::sort(names.begin(), names.end());
    // "other" was saved while the question was open. It would be missing if the import wrote back
    // a list it had read before asking. The names are sorted first, as their order is not the
    // point here.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "other"})) << listed;
    // The folder tells the two versions of a apart: /srv/file comes from the file, /srv/stored
    // from the set it replaced.
    EXPECT_NE(Sets({"show", "a"}).out.find("保存フォルダ：/srv/file/"), std::string::npos);
}

TEST_F(SetsCliTest, RefusedCommands) {
    ASSERT_EQ(Sets({"new", "x", "-o", "/tmp/x"}).exit_code, 0);
    // Exit code 2 means the command line itself is wrong, 1 that a well-formed command could not
    // be carried out. "show X" fails although x exists, so names differ by letter case.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {{"new", "x", "-o", "/tmp/y"}, 1, "すでに使われている予約セット名です"},
        {{"new", "", "-o", "/tmp/y"}, 2, "予約セット名は必要です"},
        {{"new", "y"}, 2, "-o"},
        {{"show", "X"}, 1, "予約セット[X]が見つかりません"},
        {{"delete", "nosuch"}, 1, "予約セット[nosuch]が見つかりません"},
        {{"import", "/nonexistent.rsf"}, 1, "/nonexistent.rsf"},
        {{"import", "f.rsf", "--yes", "--no"}, 2, "--yes"},
        {{"list", "x"}, 2, "引数が多すぎます"},
        {{"run"}, 2, "/ALL"},
        {{"run", "nosuch"}, 1, "予約セット[nosuch]が見つかりません"},
        {{"frobnicate"}, 2, "frobnicate"},
        {{}, 2, "サブコマンド"},
    };
    for (const Case& c : cases) {
        const auto r = Sets(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << ::testing::PrintToString(c.args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    const auto help = Sets({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("予約セット"), std::string::npos);
}

// Counts a file declares beyond what it holds: a loop on them hits the time-out, an
// allocation on them the memory limit.
// AddressSanitizer reserves terabytes of address space at start, which a limit of the
// address space refuses; its build keeps only the time-out.
#ifdef __SANITIZE_ADDRESS__
constexpr const char* kMemoryLimit = "";
#else
// ulimit -v counts in kilobytes, so this is about 1 GB. The text is put in front of a shell
// command, hence the closing semicolon, and the limit passes on to the program that the shell
// starts.
constexpr const char* kMemoryLimit = "ulimit -v 1000000; ";
#endif

TEST_F(SetsCliTest, MalformedSetFilesAreReadAsFarAsTheyHoldSets) {
    struct Case {
        const char* text;
        const char* imported;
        const char* note;
        std::vector<std::string> names;
    } cases[] = {
        {"[COMMON]\nSET_NUM=2147483647\n[SET_No.00]\nNAME=one\n",
         "1 件",
         "予約セット数 2147483647 に対して、予約セットは 1 件しかありません",
         {"held", "one"}},
        {"[COMMON]\nSET_NUM=1\n[SET_No.00]\nNAME=big\nFILES=10000000\n000=1;http://h/a;\n",
         "1 件",
         "予約セット[big]のURL数 10000000 に対して、URLは 1 件しかありません",
         {"held", "big"}},
        {"[COMMON]\nSET_NUM=5\n",
         "0 件",
         "予約セット数 5 に対して、予約セットは 0 件しかありません",
         {"held"}},
    };
    for (const Case& c : cases) {
        // Each case gets an empty store; otherwise "new held" would be refused as a duplicate from
        // the second case on. Path() still points into the fixture's home, so bad.rsf is written
        // there.
        testing_support::TempHome fresh;
        ASSERT_EQ(Sets({"new", "held", "-o", "/srv/held"}).exit_code, 0);
        WriteFile(Path("bad.rsf"), c.text);
        // The arguments after the script become $0 and $1, so the two paths need no quoting inside
        // it. After 30 seconds the program is killed, which shows as a non-zero exit code.
        const auto r = testing_support::RunProcess(
            {"/bin/sh", "-c",
             std::string(kMemoryLimit) + "exec timeout -s KILL 30 \"$0\" sets import \"$1\" --yes",
             RAKUDA_CLI_PATH, Path("bad.rsf")});
        // A count that does not match the content is worth a note on standard error but is no
        // failure: the sets that are there get imported.
        EXPECT_EQ(r.exit_code, 0) << c.text << r.err;
        EXPECT_NE(r.out.find(std::string(c.imported) + "の予約セットを読み込みました"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        EXPECT_EQ(ListedNames(Sets({"list"}).out), c.names);
        // FILES claims ten million entries and the file holds one. That one must arrive whole,
        // with its tick.
        if (c.names.back() == "big") {
            EXPECT_NE(Sets({"show", "big"}).out.find("ファイル一覧：\n1\thttp://h/a\t\n"),
                      std::string::npos);
        }
    }
}

TEST_F(SetsCliTest, InputThatIsNotWhatTheCommandExpectsIsRefused) {
    std::string garbage;
    // A fixed pattern that looks random: 251 is prime, so every 251 steps run through all byte
    // values from 0 to 250, zero bytes and line breaks included. Each run of the test sees the
    // same bytes.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 251);
    WriteFile(Path("empty.rsf"), "");
    WriteFile(Path("garbage"), garbage + "\nnot a url\n");
    fs::create_directory(Path("folder"));
    // The same folder and the same garbage go to both readers, the set file of import and the URL
    // list of new, as each has its own message.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"import", Path("empty.rsf")}, "予約セットファイルではありません: " + Path("empty.rsf")},
        {{"import", Path("garbage")}, "予約セットファイルではありません: " + Path("garbage")},
        {{"import", Path("folder")}, "フォルダは読み込めません: " + Path("folder")},
        {{"new", "x", "-o", "/srv/x", "-i", Path("folder")},
         "フォルダは読み込めません: " + Path("folder")},
        {{"new", "x", "-o", "/srv/x", "-i", Path("garbage")}, "URLがありません (URLではない行: "},
    };
    for (const Case& c : cases) {
        const auto r = Sets(c.args);
        EXPECT_EQ(r.exit_code, 1) << ::testing::PrintToString(c.args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The refused "new x" commands must leave no half-made set behind.
    EXPECT_EQ(ListedNames(Sets({"list"}).out), std::vector<std::string>{});

    // Lines that are not URLs by the clipboard's rule are skipped and counted.
    WriteFile(Path("mixed.txt"), "http://h/a\nwww.example.com/b\n ftp://h/c \nHTTP://h/d\n");
    const auto r = Sets({"new", "mixed", "-o", "/srv/m", "-i", Path("mixed.txt")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("URLではない 2 行を読み飛ばしました"), std::string::npos) << r.err;
    EXPECT_NE(Sets({"show", "mixed"}).out.find("1\thttp://h/a\t\n1\tftp://h/c\t\n"),
              std::string::npos);
}

// With no byte allowed to be written (as on a full disk), commands that only read work.
TEST_F(SetsCliTest, ReadingCommandsWorkWhenNothingCanBeWritten) {
    ASSERT_EQ(Sets({"new", "kept", "-o", "/srv/kept", "--comment", "c"}).exit_code, 0);
    // A write beyond the file size limit normally kills the process with SIGXFSZ. Ignoring that
    // signal, which lasts through exec, turns it into a failed write that the program must report
    // itself.
    auto unwritable = [](const std::vector<std::string>& args) {
        std::vector<std::string> argv{
            "/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"", RAKUDA_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(argv);
    };
    // Empty texts match any output. For "sets new" only the exit code and the list after the loop
    // are checked.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* out;
        const char* err;
    } cases[] = {
        {{"sets", "list"}, 0, "\nkept\t", ""},
        {{"sets", "show", "kept"}, 0, "コメント：c\n", ""},
        {{"settings"}, 0, "\nForceOverWrite=", ""},
        {{"reg", "export"}, 0, "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\ReserveList]", ""},
        {{"sets", "export", Path("all.rsf")}, 1, "", "ファイルに書き込めません"},
        {{"sets", "new", "more", "-o", "/srv/more"}, 1, "", ""},
    };
    for (const Case& c : cases) {
        const auto r = unwritable(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // The failed "sets new" must neither add its set nor damage the store it could not write.
    EXPECT_EQ(ListedNames(Sets({"list"}).out), std::vector<std::string>{"kept"});
}

TEST_F(SetsCliTest, RunWritesTheTicksBackAndTellsSuccessByItsExitCode) {
    testing_support::TempDir www;
    WriteFile(www.path() / "a.bin", std::string(70000, 'a'));
    WriteFile(www.path() / "b.bin", "b");
    testing_support::NginxPeer web(www.path());
    const std::string base = web.http_url();
    NewSet("one", base + "/a.bin\n");
    NewSet("two", base + "/b.bin\n");
    // One URL that works and one that does not, to see that ticks are handled entry by entry.
    NewSet("broken", base + "/b.bin\n" + base + "/missing.bin\n");

    // Dial-up switches are accepted; without dial-up networking they do nothing.
    auto r = Sets({"run", "one", "/AD:provider", "/HT:5", "two"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The results follow the order of the arguments, and the switches between the two names are
    // not taken for sets.
    EXPECT_NE(r.out.find("予約セット[one]: すべて正常終了\n予約セット[two]: すべて正常終了\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFile(Path("out/one/a.bin")), std::string(70000, 'a'));
    EXPECT_TRUE(fs::exists(Path("out/one/_Rakuda00.log")));
    EXPECT_TRUE(fs::exists(Path("out/two/_Rakuda00.log")));
    // A fetched entry loses its tick: the row now starts with 0 instead of 1.
    EXPECT_NE(Sets({"show", "one"}).out.find("0\t" + base + "/a.bin\t"), std::string::npos);
    // The run renamed rather than asked and took the switches, for itself only.
    const std::string stored = RunCli({"settings"}).out;
    EXPECT_NE(stored.find("\nForceOverWrite=0\n"), std::string::npos) << stored;
    // 60 and not the 5 given as /HT:5; the next check does the same for the name given with /AD.
    EXPECT_NE(stored.find("\nTimeoutHangupTime=60\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\nRasDefaultEntry=\n"), std::string::npos) << stored;

    r = Sets({"run", "broken"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("予約セット[broken]: エラーが起きました"), std::string::npos) << r.out;
    const std::string shown = Sets({"show", "broken"}).out;
    // Only the fetched entry loses its tick. The missing one keeps it, so a later run tries it
    // again.
    EXPECT_NE(shown.find("0\t" + base + "/b.bin\t\n1\t" + base + "/missing.bin\t\n"),
              std::string::npos)
        << shown;

    r = Sets({"run", "/ALL"});  // every set again: their entries are all fetched by now
    EXPECT_EQ(r.exit_code, 1);
    // A set with no ticked entry left reports an error, and this does not stop the run: the sets
    // after it still get their turn.
    EXPECT_NE(r.out.find("予約セット[one]: エラーが起きました"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("予約セット[broken]"), std::string::npos) << r.out;
}

TEST_F(SetsCliTest, RunsTakeTheNewKeysFromTheStore) {
    testing_support::TempDir www;
    WriteFile(www.path() / "d" / "写真.bin", "p");
    testing_support::FaultPeer fault(www.path());
    // The settings reach the store by the registry import, not by switches, so the run below can
    // only have them from there.
    WriteFile(Path("in.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\HTTP]\r\n"
              "\"RefererMode\"=dword:00000001\r\n"
              "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\HTML]\r\n"
              "\"RetryCount\"=dword:00000001\r\n");
    ASSERT_EQ(RunCli({"reg", "import", Path("in.reg")}).exit_code, 0);
    // The peer turns down the first request with 429 and serves the second. The name in the URL is
    // 写真.bin in percent-encoded UTF-8, and the saved file must bear the decoded name.
    NewSet("pics", fault.url() + "/too-many=1/d/%E5%86%99%E7%9C%9F.bin\n");
    const auto r = Sets({"run", "pics"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(Path("out/pics/写真.bin")), "p");
    const auto requests = fault.Requests();
    ASSERT_EQ(requests.size(), 2u);  // 429 once, then the file
    // With RefererMode 1 the Referer is the URL up to its last slash. It is checked on the second
    // request, so a retry must carry it too.
    EXPECT_EQ(requests[1].Values("Referer"),
              std::vector<std::string>{fault.url() + "/too-many=1/d/"});
}

TEST_F(SetsCliTest, RunWithDialUpDialsFirstAndHangsUpAfter) {
    testing_support::TempDir www;
    WriteFile(www.path() / "a.bin", "a");
    testing_support::NginxPeer web(www.path());
    struct Case {
        const char* hangup;
        int exit_code;  // a line left up fails the run, although every set succeeded
        std::string told;
    };
    const std::string refused =
        "ダイアル接続の切断に失敗しました (Mobileへの接続を切るきることが出来ませんでした: "
        "NetworkManagerが要求を受け付けませんでした)";
    // The hang-up answer also serves as the set's name, so the two rounds use separate sets,
    // folders and logs.
    for (const Case& c : {Case{"ok", 0, ""}, Case{"refuse", 1, refused}}) {
        SCOPED_TRACE(c.hangup);
        const std::string set = c.hangup;
        NewSet(set, web.http_url() + "/a.bin\n");
        // A new peer for each round starts its call counts afresh; both rounds expect exactly one
        // activation and one deactivation.
        testing_support::NmPeer nm(
            R"({"entries": [["Mobile", "gsm"], ["LAN", "802-3-ethernet"]], "hangup": ")" + set +
            "\"}");

        const auto r = Sets({"run", set, "/AD:Mobile"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        EXPECT_EQ(ReadFile(Path("out/" + set + "/a.bin")), "a");
        EXPECT_EQ(nm.Calls("ActivateConnection"), 1);
        EXPECT_EQ(nm.Calls("DeactivateConnection"), 1);
        EXPECT_NE(r.err.find("Mobileへ接続しています...\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("接続完了\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Mobileへの接続を切断します\n"), std::string::npos) << r.err;
        // The whole of standard output is compared: the result line, and after a refused hang-up
        // one more line. The progress of the dial belongs on standard error.
        EXPECT_EQ(r.out, "予約セット[" + set + "]: すべて正常終了\n" +
                             (c.told.empty() ? "" : c.told + "\n"));
        if (c.told.empty()) continue;
        EXPECT_NE(
            r.err.find("Mobileへの接続を切るきることが出来ませんでした\n自動切断処理を中断します"),
            std::string::npos)
            << r.err;
        const std::string log = ReadFile(Path("out/" + set + "/_Rakuda00.log"));
        EXPECT_NE(log.find(c.told + "("), std::string::npos) << log;
    }
}

TEST_F(SetsCliTest, RunWhoseDialFailsFetchesNothing) {
    // Port 1 on the local machine stands in for a server, since no fetch is meant to take place.
    NewSet("one", "http://127.0.0.1:1/a.bin\n");
    testing_support::NmPeer nm(R"({"entries": [["Mobile", "gsm"]]})");
    const auto r = Sets({"run", "one", "/AD:Nowhere"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    // The peer knows only "Mobile", so the name fails at the lookup and no activation is asked
    // for.
    EXPECT_EQ(nm.Calls("ActivateConnection"), 0);
    // What went wrong, beside the result, and in the log.
    EXPECT_NE(
        r.out.find("予約セット[one]: エラーが起きました (指定された接続先が見つかりません)\n"),
        std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(Path("out/one/a.bin")));
    // The log is written even though nothing was fetched, so a user who missed the output still
    // finds the cause.
    EXPECT_NE(
        ReadFile(Path("out/one/_Rakuda00.log"))
            .find("ﾀﾞｲｱﾙｱｯﾌﾟ接続が正常に終了しませんでした (指定された接続先が見つかりません)"),
        std::string::npos);
}

// With the activation left pending the run ends at Ctrl+C, at SIGTERM, or after the dial's
// bound; each cancels the activation, and the sets after it are not run.
TEST_F(SetsCliTest, ADialThatHangsEndsAtAnInterruptOrItsBound) {
    NewSet("one", "http://127.0.0.1:1/a.bin\n");
    NewSet("two", "http://127.0.0.1:1/b.bin\n");
    struct Case {
        const char* name;
        const char* hangup;
        std::function<void(TerminalCli&)> interrupt;  // null: the bound ends the dial
        std::string failure;
        int exit_code;  // 128 + the signal for a cancel
    };
    // 130 is 128 + 2 for SIGINT and 143 is 128 + 15 for SIGTERM. The SIGTERM case also has its
    // hang-up refused, and then that failure is told instead of the plain notice that the dial was
    // stopped.
    const Case cases[] = {
        {"Ctrl+C", "ok", [](TerminalCli& cli) { cli.Type("\x03"); }, "ダイアルを中止しました", 130},
        {"SIGTERM", "refuse", [](TerminalCli& cli) { cli.Signal(SIGTERM); },
         "Mobileへの接続を切るきることが出来ませんでした: "
         "NetworkManagerが要求を受け付けませんでした",
         143},
        {"bound", "ok", nullptr, "1秒たっても接続できませんでした", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log of the case before would otherwise satisfy the check at the end of the loop.
        fs::remove_all(Path("out"));
        testing_support::NmPeer nm(R"({"entries": [["Mobile", "gsm"]], "scenario": "hold", )"
                                   R"("hangup": ")" +
                                   std::string(c.hangup) + "\"}");
        // The bound of one second stays in the store from here on. This case has to come last, or
        // the bound could end the dial before the interrupts of the other cases do.
        if (!c.interrupt) {
            WriteFile(Path("bound.reg"),
                      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\Settings]\r\n"
                      "\"RasDialTimeout\"=dword:00000001\r\n");
            ASSERT_EQ(RunCli({"reg", "import", Path("bound.reg")}).exit_code, 0);
        }
        TerminalCli cli({"sets", "run", "one", "two", "/AD:Mobile"});
        ASSERT_TRUE(cli.started());
        // This text shows that the dial is under way, so the interrupt hits the pending activation
        // and not the start of the program.
        ASSERT_TRUE(cli.WaitFor("ポートを開いています..."));
        if (c.interrupt) c.interrupt(cli);
        EXPECT_EQ(cli.Finish(), c.exit_code) << cli.output();
        const std::string told = "予約セット[one]: エラーが起きました (" + c.failure + ")";
        EXPECT_NE(cli.output().find(told), std::string::npos) << cli.output();
        // A cancel ends the whole run, so set two is never mentioned. A dial that reaches its
        // bound fails only its own set, and the run goes on to the next.
        EXPECT_EQ(cli.output().find("予約セット[two]") != std::string::npos, !c.interrupt)
            << cli.output();
        // After the bound each of the two sets dials for itself, which makes two activations, each
        // taken back. A cancel leaves it at one of each.
        EXPECT_EQ(nm.Calls("ActivateConnection"), c.interrupt ? 1 : 2);
        EXPECT_EQ(nm.Calls("DeactivateConnection"), c.interrupt ? 1 : 2);
        EXPECT_NE(ReadFile(Path("out/one/_Rakuda00.log"))
                      .find("ﾀﾞｲｱﾙｱｯﾌﾟ接続が正常に終了しませんでした (" + c.failure + ")"),
                  std::string::npos);
    }
}

}  // namespace

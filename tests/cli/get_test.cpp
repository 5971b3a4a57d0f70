// rakuda-cli get against a local server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "tests/support/peers.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Runs the built rakuda-cli get as a child process against servers on this machine, then checks
// the exit code, the terminal text, the saved files, the log and the requests received. Files
// written under root are what the peers serve; downloads go to save or, where cases must not
// affect one another, to a fresh folder per case. A FaultPeer takes its behaviour from the URL
// path, such as "/busy=1/a.bin", and records requests for later comparison. Settings reach the
// program through the environment or an earlier "reg import", so these steps must come before the
// run that relies on them.
class CliGet : public ::testing::Test {
protected:
    TempHome home;
    TempDir root, save;
};

TEST_F(CliGet, FetchesIntoTheFolderAndExitsZeroOnlyForACleanResult) {
    NginxPeer web(root.path());
    WriteFile(root.path() / "a.bin", std::string(5000, 'a'));
    WriteFile(root.path() / "b.txt", "b");
    // Neither "new" nor "sub" exists yet, so the run has to create both levels.
    const std::string out = save.str() + "/new/sub";
    auto ok =
        RunCli({"get", "-o", out, "-j", "2", web.http_url() + "/a.bin", web.http_url() + "/b.txt"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_EQ(ReadFile(fs::path(out) / "a.bin"), std::string(5000, 'a'));
    EXPECT_EQ(ReadFile(fs::path(out) / "b.txt"), "b");
    EXPECT_TRUE(fs::exists(fs::path(out) / "_Rakuda00.log"));
    // The leading line feed makes sure that the result is a whole line of its own and the last
    // one.
    EXPECT_TRUE(ok.err.ends_with("\nすべて正常終了\n")) << ok.err;

    // Already there: the skip policy fetches nothing, and the run still ended cleanly.
    auto skipped = RunCli({"get", "-o", out, "--no-resume", "--policy", "skip", "--no-log",
                           web.http_url() + "/b.txt"});
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_TRUE(skipped.err.ends_with("\nすべて正常終了\n")) << skipped.err;
    // The first run took number 00, so a log written in spite of --no-log would be _Rakuda01.log.
    EXPECT_FALSE(fs::exists(fs::path(out) / "_Rakuda01.log"));

    // Nobody to ask without a terminal: the file gets a new name, as in automatic mode.
    auto asked = RunCli({"get", "-o", out, "--no-resume", "--policy", "ask", "--no-log",
                         web.http_url() + "/b.txt"});
    EXPECT_EQ(asked.exit_code, 0) << asked.err;
    // The number goes before the extension: b.txt is taken, so the copy becomes b_1.txt.
    EXPECT_EQ(ReadFile(fs::path(out) / "b_1.txt"), "b");

    // The list has a comment, an empty line, leading spaces, and a space and carriage return after
    // the URL. The reader has to cope with all of them to reach the one address, which the server
    // does not have.
    WriteFile(save.path() / "list.txt", "# comment\n\n  " + web.http_url() + "/missing \r\n");
    auto missing =
        RunCli({"get", "-o", out, "--html-log", "-i", (save.path() / "list.txt").string()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.err.ends_with("\nエラーが起きました\n")) << missing.err;
    EXPECT_TRUE(fs::exists(fs::path(out) / "_RKLog00.html"));
}

// Without a terminal the output is a record: each job's row as the log has it (in plain
// text whatever the log's format), then the log's path and the result; no statuses.
TEST_F(CliGet, WithoutATerminalEachJobsRowThenTheFinalLines) {
    NginxPeer web(root.path());
    WriteFile(root.path() / "a.bin", std::string(5000, 'a'));
    WriteFile(root.path() / "b.txt", "b");
    const std::string base = web.http_url();
    auto r = RunCli({"get", "-o", save.str(), "-j", "3", "--html-log", base + "/a.bin",
                     base + "/b.txt", base + "/missing"});
    std::vector<std::string> lines;
    // Splits at line feeds; text after the last one would not be counted, so the result line must
    // be terminated too.
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(r.err.substr(at, end - at));
    }
    // Three job rows, the log's path and the result. This is an assertion because the lines are
    // indexed directly below.
    ASSERT_EQ(lines.size(), 5u) << r.err;
    EXPECT_EQ(lines[3], "ログ: " + save.str() + "/_RKLog00.html");
    EXPECT_EQ(lines[4], "エラーが起きました");
    // Three jobs run at once and may finish in any order, so the rows are compared as a set.
    std::set<std::string> rows;
    for (size_t i = 0; i < 3; ++i) {
        // "[bytes]" is seven characters, so the cut falls right after it and before the speed. The
        // 404 row has no such mark and is compared whole.
        const size_t sizes = lines[i].find("[bytes]");  // the speed differs run by run
        rows.insert(sizes == std::string::npos ? lines[i] : lines[i].substr(0, sizes + 7));
    }
    // Sizes are right-aligned in eight columns: 5000 gets four spaces of padding and 1 gets seven,
    // after the single space that follows the colon.
    const std::set<std::string> expected = {
        base + "/a.bin -> a.bin:     5000/    5000[bytes]",
        base + "/b.txt -> b.txt:        1/       1[bytes]",
        base + "/missing -> エラー CODE=404 [要求された URL が見つかりません。]",
    };
    EXPECT_EQ(rows, expected) << r.err;
}

TEST_F(CliGet, EachTryOfAFailedRequestIsARowOfItsOwn) {
    WriteFile(root.path() / "a.bin", std::string(20000, 'a'));
    FaultPeer fault(root.path());
    // The file has 20000 bytes but the peer is told to drop the connection at 3000, so the
    // transfer ends short.
    const std::string url = fault.url() + "/drop=3000/a.bin";
    auto r = RunCli({"get", "-o", save.str(), "--retry", "2", url});
    EXPECT_EQ(r.exit_code, 1);
    // Shown and logged alike: the row, in Japanese, with libcurl's own words after it.
    const std::string row = url + " -> HTTPエラー:ファイルの一部しか受信できませんでした (";
    // Counts rows only where they begin a line. The line ending is a parameter because the log
    // uses CR LF and the terminal output a bare line feed.
    auto rows = [&](const std::string& text, const std::string& line_end) {
        int n = 0;
        for (size_t at = 0; (at = text.find(line_end + row, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    // The added line feed lets a row on the very first line be counted as well.
    EXPECT_EQ(rows("\n" + r.err, "\n"), 2) << r.err;
    EXPECT_EQ(rows(ReadFile(save.path() / "_Rakuda00.log"), "\r\n"), 2);
}

TEST_F(CliGet, AFailedRequestLeavesTheSaveFolderAsItWas) {
    NginxPeer web(root.path());
    // Nothing listens on this port, so the connection itself fails; the other cases do get an
    // answer, a 404. The two failures come at different points of a request.
    const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedPort());
    struct Case {
        const char* policy;
        std::string url;
    };
    const Case cases[] = {
        {"overwrite", web.http_url() + "/gone.bin"},
        {"rename", web.http_url() + "/gone.bin"},
        {"overwrite", refused + "/gone.bin"},
        {"rename", refused + "/gone.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.policy) + " " + c.url);
        TempDir out;
        WriteFile(out.path() / "gone.bin", "fourteen bytes");
        auto r = RunCli({"get", "-o", out.str(), "--no-log", "--no-resume", "--retry", "1",
                         "--policy", c.policy, c.url});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out.path())) {
            names.push_back(entry.path().filename().string());
        }
        // The complete listing is compared, so an empty gone_1.bin left by the rename policy would
        // fail just as a lost original would.
        EXPECT_EQ(names, std::vector<std::string>{"gone.bin"});
        EXPECT_EQ(ReadFile(out.path() / "gone.bin"), "fourteen bytes");
    }
}

// The log's sections live in files without a name: a run killed with -9 leaves none that
// a later run could take for its own, in the save folder or the runtime folder.
TEST_F(CliGet, ARunKilledHardLeavesNoSectionFileBehind) {
    FaultPeer fault(root.path());
    TempDir runtime;
    // Set before the fork so that the child inherits it, and any runtime file it makes lands in a
    // folder that can be checked for being empty.
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.str());
    WriteFile(root.path() / "b.bin", "b");
    WriteFile(root.path() / "c.bin", "c");
    WriteFile(root.path() / "slow.bin", std::string(100000, 's'));
    // Far more busy rows than a section keeps in memory, then a transfer that never ends.
    const std::string busy = fault.url() + "/busy=400/b.bin";
    const std::string stall = fault.url() + "/stall=5000/slow.bin";
    // Started by hand rather than through RunCli, which returns only once the program has ended;
    // here its process id is needed while it is still running.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // All three standard streams go to /dev/null, so the child has no terminal and its many
        // rows do not mix with the test's output.
        const int null = open("/dev/null", O_RDWR);
        for (int target : {0, 1, 2}) dup2(null, target);
        // One job at a time puts the busy URL before the stalling one, and 1000 retries are more
        // than the 400 busy answers, so the run does get to the second URL.
        execl(RAKUDA_CLI_PATH, RAKUDA_CLI_PATH, "get", "-o", save.str().c_str(), "-j", "1",
              "--retry", "1000", "--no-resume", busy.c_str(), stall.c_str(), nullptr);
        // Reached only if execl fails. _exit leaves without running the exit handlers copied from
        // the test process.
        _exit(127);
    }
    // The result is kept and asserted only after the kill and the wait; asserting here would leave
    // the child running when the stall was not reached.
    const bool stalled = fault.WaitForStall();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(stalled);
    EXPECT_TRUE(fs::is_empty(runtime.path()));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(save.path())) {
        names.insert(entry.path().filename());
    }
    // slow.bin is the unfinished transfer and may stay. No log is listed, as the run was killed
    // before it could write one.
    EXPECT_EQ(names, (std::set<std::string>{"b.bin", "slow.bin"}));  // the downloads alone

    auto later = RunCli({"get", "-o", save.str(), fault.url() + "/c.bin"});
    EXPECT_EQ(later.exit_code, 0) << later.err;
    // The number is still 00 because the killed run left no log. Rows of b.bin in it would mean
    // that the sections of the dead run had been picked up.
    const std::string log = ReadFile(save.path() / "_Rakuda00.log");
    EXPECT_NE(log.find("/c.bin -> c.bin:"), std::string::npos) << log;
    EXPECT_EQ(log.find("b.bin"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(runtime.path()));
}

TEST_F(CliGet, AnFtpFolderIsAnErrorNotAFile) {
    WriteFile(root.path() / "dir" / "a.bin", "a");
    FtpPeer ftp(root.path());
    // The closing slash makes the URL name the folder, for which an FTP server can send a listing;
    // that listing must not be saved as a file.
    auto r = RunCli({"get", "-o", save.str(), "--no-log", ftp.url() + "/dir/"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.ends_with("\nエラーが起きました\n")) << r.err;
    EXPECT_TRUE(fs::is_empty(save.path()));
}

TEST_F(CliGet, HttpsPeersAreVerified) {
    NginxPeer web(root.path());
    WriteFile(root.path() / "s.bin", "secure");
    const std::string url = web.https_url() + "/s.bin";
    // No authority is given, so the test server's certificate cannot be verified and the run has
    // to fail.
    auto untrusted = RunCli({"get", "-o", save.str(), "--no-log", url});
    EXPECT_EQ(untrusted.exit_code, 1);
    EXPECT_NE(untrusted.err.find(" -> HTTPSエラー:サーバーの証明書を確認できません ("),
              std::string::npos)
        << untrusted.err;
    // A leftover file is tolerated here, but not one holding the content, which would mean that
    // data was accepted from an unverified server.
    EXPECT_FALSE(fs::exists(save.path() / "s.bin") && ReadFile(save.path() / "s.bin") == "secure");
    // --no-resume and the overwrite policy make the result independent of anything the first run
    // left in the folder.
    auto trusted = RunCli({"get", "-o", save.str(), "--no-log", "--no-resume", "--policy",
                           "overwrite", "--ca-file", web.ca_file(), url});
    EXPECT_EQ(trusted.exit_code, 0) << trusted.err;
    EXPECT_EQ(ReadFile(save.path() / "s.bin"), "secure");
}

// An internationalised host name goes out in its "xn--" form, whatever the locale: the
// lookup is replaced by --resolve, so the name reaches the local server.
TEST_F(CliGet, InternationalisedHostNamesAreConverted) {
    WriteFile(root.path() / "b.txt", "b");
    FaultPeer fault(root.path());
    const std::string port = std::to_string(fault.port());
    // The --resolve entry is keyed by the converted name and port. It applies only if the program
    // turns the Japanese name into exactly this form first.
    const std::string ace = "xn--pck8axh.invalid:" + port;
    // A proxy taken from the environment would look up the name itself and bypass the --resolve
    // entry. Both spellings are set because programs differ in which one they read.
    ScopedEnv no_proxy("no_proxy", "*"), no_proxy_upper("NO_PROXY", "*");
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ScopedEnv env("LC_ALL", locale);
        TempDir out;
        auto r = RunCli({"get", "-o", out.str(), "--resolve=" + ace + ":127.0.0.1",
                         "http://ラクダ.invalid:" + port + "/b.txt"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(ReadFile(out.path() / "b.txt"), "b");
        // The log names the URL as it was given.
        const std::string log = ReadFile(out.path() / "_Rakuda00.log");
        EXPECT_NE(log.find("http://ラクダ.invalid:" + port + "/b.txt -> b.txt: "),
                  std::string::npos)
            << log;
        // The list must not be empty before back() is called. The peer serves both locales, so the
        // last request is the one from this pass.
        ASSERT_FALSE(fault.Requests().empty());
        EXPECT_EQ(fault.Requests().back().Values("Host"), std::vector<std::string>{ace});
    }
    // Without the entry the name is looked up, and fails as a lookup, not as a bad URL.
    auto r = RunCli({"get", "-o", save.str(), "--no-log", "--retry=0",
                     "http://ラクダ.invalid:" + port + "/b.txt"});
    // Names under .invalid are reserved and never exist, so the lookup fails on any network. The
    // two checks below tell this failure from a rejected URL.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("サーバー名を解決できません"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("URL の書式が正しくありません"), std::string::npos) << r.err;
}

TEST_F(CliGet, OptionsNotGivenTakeTheStoredSettings) {
    NginxPeer web(root.path());
    WriteFile(root.path() / "a.bin", "a");
    WriteFile(root.path() / "b.bin", "b");
    // Prepares two stored values to be told apart from the defaults: a save folder that does not
    // exist yet, and the HTML log switched on.
    WriteFile(save.path() / "in.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\Settings]\r\n"
              "\"SaveDirectory\"=\"" +
                  save.str() + "/stored/\"\r\n\"CreateHtmlLog\"=dword:00000001\r\n");
    // Must succeed before get runs; otherwise the run below, which has no -o, would save somewhere
    // else.
    ASSERT_EQ(RunCli({"reg", "import", (save.path() / "in.reg").string()}).exit_code, 0);
    const fs::path stored = save.path() / "stored";
    auto from_store = RunCli({"get", web.http_url() + "/a.bin"});
    EXPECT_EQ(from_store.exit_code, 0) << from_store.err;
    EXPECT_EQ(ReadFile(stored / "a.bin"), "a");
    EXPECT_TRUE(fs::exists(stored / "_RKLog00.html"));
    // --text-log wins over the stored HTML log for this run, while the folder, not given as an
    // option, still comes from the store.
    auto overridden = RunCli({"get", "--text-log", web.http_url() + "/b.bin"});
    EXPECT_EQ(overridden.exit_code, 0) << overridden.err;
    EXPECT_EQ(ReadFile(stored / "b.bin"), "b");
    EXPECT_TRUE(fs::exists(stored / "_Rakuda00.log"));
}

TEST_F(CliGet, ThePasswordComesFromTheEnvironmentAndIsNeverShown) {
    // Without a terminal nobody can be asked, so a server that wants a password is skipped.
    WriteFile(root.path() / "s.txt", "secure");
    FaultPeer fault(root.path());
    const std::string password = "Zq9-secret";
    // The path tells the peer which user and password to demand, so the URL itself contains the
    // password. The checks below have to allow for that.
    const std::string url = fault.url() + "/auth=u:" + password + "/s.txt";
    struct Case {
        std::vector<std::string> user;
        const char* saved;  // "": a skipped job leaves no file
        const char* row_end;
    };
    const Case cases[] = {
        {{"--user", "u"}, "secure", "s.txt:        6/       6[bytes]"},
        {{}, "", "パスワードを要求されたためスキップします(自動実行モード･自動切断ONのため)"},
    };
    // Set for both cases: the second shows that a password without a user name is not enough to
    // log in.
    ScopedEnv env("RAKUDA_PASSWORD", password);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.empty() ? "no user" : "user");
        TempDir out;
        std::vector<std::string> args = {"get", "-o", out.str()};
        args.insert(args.end(), c.user.begin(), c.user.end());
        args.push_back(url);
        auto r = RunCli(args);
        // The peer's URL names the password it wants; the rows quote that URL, nothing else.
        std::string shown = r.out + r.err;
        // Removes each quotation of the URL, and with it the password it holds. Whatever is found
        // afterwards was printed by the program from the environment.
        for (size_t at; (at = shown.find(url)) != std::string::npos;) shown.erase(at, url.size());
        EXPECT_EQ(shown.find(password), std::string::npos) << r.err;
        // A skipped job is not an error, so the case without a user also ends with the clean
        // result line.
        EXPECT_TRUE(r.err.ends_with("\nすべて正常終了\n")) << r.err;
        EXPECT_EQ(ReadFile(out.path() / "s.txt"), c.saved);
        // The content check above expects "" for a skipped job; this one tells a missing file from
        // an empty one.
        EXPECT_EQ(fs::exists(out.path() / "s.txt"), *c.saved != '\0');
        const std::string log = ReadFile(out.path() / "_Rakuda00.log");
        const size_t row = log.find(url + " -> ");
        ASSERT_NE(row, std::string::npos) << log;
        // The search starts after the URL that opens the row, since that URL legitimately contains
        // the password.
        EXPECT_EQ(log.find(password, row + url.size()), std::string::npos) << log;
        EXPECT_NE(log.find(c.row_end, row), std::string::npos) << log;
    }
}

// -q leaves only the result line; -v adds every request and answer line, its credentials
// and cookies hidden.
TEST_F(CliGet, QuietAndVerboseOutput) {
    WriteFile(root.path() / "s.txt", "secure");
    const std::string cookies = save.str() + "/cookies.txt";
    // A line in the Netscape cookie format, with seven fields separated by tabs. The expiry of 0
    // marks a session cookie.
    WriteFile(cookies, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret123\n");
    // A cookie file that others can read is refused, so the mode must be narrowed before the run.
    ASSERT_EQ(::chmod(cookies.c_str(), 0600), 0);
    FaultPeer fault(root.path());
    ScopedEnv password("RAKUDA_PASSWORD", "Zq9-secret");
    const std::string url = fault.url() + "/auth=u:Zq9-secret/set-cookie=token=new/s.txt";
    const std::vector<std::string> common = {"get", "--user=u", "--cookies", cookies, "-j1"};
    // The shared arguments go in front because "get" has to be the first one. Each call saves to a
    // new folder, so no run meets a file from the run before.
    auto run = [&](std::vector<std::string> options, const std::vector<std::string>& urls) {
        TempDir out;
        options.insert(options.begin(), common.begin(), common.end());
        options.push_back("-o" + out.str());
        options.insert(options.end(), urls.begin(), urls.end());
        return RunCli(options);
    };

    auto quiet = run({"-q"}, {url});
    EXPECT_EQ(quiet.exit_code, 0);
    // Compared whole, so a job row or the log's path would already be a failure.
    EXPECT_EQ(quiet.err, "すべて正常終了\n");
    EXPECT_EQ(quiet.out, "");
    quiet = run({"--quiet"}, {url, fault.url() + "/missing"});
    EXPECT_EQ(quiet.exit_code, 1);
    EXPECT_EQ(quiet.err, "エラーが起きました\n");

    const auto verbose = run({"-v"}, {url});
    EXPECT_EQ(verbose.exit_code, 0) << verbose.err;
    const std::string& e = verbose.err;
    // The 401 and the 200 both have to appear: the peer first asks for a login and then accepts
    // it, and verbose output shows the two exchanges.
    for (const char* line :
         {"\n> GET /auth=u:Zq9-secret/set-cookie=token=new/s.txt HTTP/1.1\n", "\n< HTTP/1.1 401 ",
          "\n> Authorization: (hidden)\n", "\n> Cookie: (hidden)\n", "\n< HTTP/1.1 200 OK\n",
          "\n< Set-Cookie: (hidden)\n", "\nすべて正常終了\n"}) {
        EXPECT_NE(("\n" + e).find(line), std::string::npos) << line << "\n" << e;
    }
    EXPECT_NE(e.find(url + " -> s.txt: "), std::string::npos) << e;  // the job's row
    // The plain password is not in this list because the GET line quotes the URL containing it.
    // The cookie is looked for in its header form, as the same URL also contains
    // "set-cookie=token".
    for (const char* secret : {"dTxqmNpbi6DvovK3", "secret123", "Set-Cookie: token"})
        EXPECT_EQ(e.find(secret), std::string::npos) << secret;
}

// Logins from ~/.netrc, as curl -n reads it: only the user's own file that others cannot
// read, and never shown or logged.
TEST_F(CliGet, NetrcLoginsComeOnlyFromAPrivateFile) {
    WriteFile(root.path() / "s.txt", "secure");
    FaultPeer fault(root.path());
    const std::string password = "Zq9-secret";
    const std::string url = fault.url() + "/auth=u:" + password + "/s.txt";
    const char* const skipped = "パスワードを要求されたためスキップします";
    struct Case {
        const char* what;
        std::vector<std::string> options;
        mode_t netrc_mode;  // 0: no ~/.netrc
        bool setting;       // HTTP\UseNetrc=1 in the store
        int exit_code;
        const char* saved;
        const char* log_piece;
    };
    // The first two cases turn the login on by option and by stored setting; --no-netrc then
    // overrides that setting. A missing file only skips the job with exit code 0, while a file
    // with mode 0644 makes the run fail.
    const Case cases[] = {
        {"--netrc", {"--netrc"}, 0600, false, 0, "secure", "s.txt:        6/       6[bytes]"},
        {"the setting", {}, 0600, true, 0, "secure", "s.txt:        6/       6[bytes]"},
        {"--no-netrc", {"--no-netrc"}, 0600, true, 0, "", skipped},
        {"no file", {"-n"}, 0, false, 0, "", skipped},
        {"readable by others",
         {"-n"},
         0644,
         false,
         1,
         "",
         "は他のユーザーも読み書きできるため使いません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case keeps the .netrc and the stored setting of one case out of the
        // next.
        TempHome case_home;
        TempDir out;
        ScopedEnv home_env("HOME", case_home.dir().str());
        if (c.netrc_mode != 0) {
            const std::string netrc = case_home.dir().str() + "/.netrc";
            // The entry for another machine comes first and must be passed over. The matching
            // entry is spread over several lines, which the format allows.
            WriteFile(netrc,
                      "machine other.example login x password y\n"
                      "machine 127.0.0.1\n  login u\n  password " +
                          password + "\n");
            ASSERT_EQ(::chmod(netrc.c_str(), c.netrc_mode), 0);
        }
        if (c.setting) {
            WriteFile(out.path() / "in.reg",
                      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\HTTP]\r\n"
                      "\"UseNetrc\"=dword:00000001\r\n");
            ASSERT_EQ(RunCli({"reg", "import", (out.path() / "in.reg").string()}).exit_code, 0);
        }
        // The peer is shared by the cases, so its count is taken just before the run and compared
        // with the count afterwards.
        const size_t requests = fault.Requests().size();
        std::vector<std::string> args = {"get", "-o", out.str()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(url);
        auto r = RunCli(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(ReadFile(out.path() / "s.txt"), c.saved);
        const std::string log = ReadFile(out.path() / "_Rakuda00.log");
        EXPECT_NE(log.find(c.log_piece), std::string::npos) << log;
        std::string shown = r.out + r.err + log;
        for (size_t at; (at = shown.find(url)) != std::string::npos;) shown.erase(at, url.size());
        EXPECT_EQ(shown.find(password), std::string::npos) << shown;
        if (c.exit_code == 1) {  // refused before any request, and said so without a log too
            EXPECT_EQ(fault.Requests().size(), requests);
            EXPECT_NE(r.err.find(c.log_piece), std::string::npos) << r.err;
        }
    }
}

// Started without a terminal (by a browser's hook, a hot key), the run notifies only when
// --notify asks for it.
TEST_F(CliGet, NotifiesWithoutATerminalOnlyWhenAsked) {
    WriteFile(root.path() / "a.txt", "a");
    NginxPeer web(root.path());
    NotifyPeer notifications;
    ScopedEnv display("DISPLAY", "");
    const std::string url = web.http_url() + "/a.txt";
    // The run without --notify comes first, because a notification from the other run would spoil
    // the check that none was sent.
    auto r = RunCli({"get", "-o", save.str(), "--no-log", "--policy=overwrite", url});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(notifications.Calls().find("Notify "), std::string::npos) << notifications.Calls();
    // The overwrite policy fetches the same URL again, so the two runs differ in --notify alone.
    r = RunCli({"get", "-o", save.str(), "--no-log", "--policy=overwrite", "--notify", url});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string calls = notifications.Calls();
    EXPECT_NE(calls.find("Notify \"Rakuda\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("すべて正常終了"), std::string::npos) << calls;
}

TEST_F(CliGet, EachOptionReachesTheRun) {
    WriteFile(root.path() / "a.bin", "a");
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> paths;
        int exit_code;
        bool fetched;  // a.bin
        const char* log_piece;
    };
    // Several cases form pairs that differ in one option. With one busy answer, --retry 0 ends in
    // error 503 while the default succeeds on its first retry. With one job at a time,
    // --stop-on-error keeps a.bin from being fetched after the missing file; without it a.bin is
    // saved, though the exit code is still 1. In "/disposition=", %3B and %3D stand for ";" and
    // "=", so the header suggests c.bin, which is used only with --content-disposition.
    const Case cases[] = {
        {{"--retry", "0"}, {"/busy=1/a.bin"}, 1, false, "エラー CODE=503"},
        {{}, {"/busy=1/a.bin"}, 0, true, "CODE=503によるリトライ1回目"},
        {{"--no-follow", "--retry", "1"}, {"/redirect=302/a.bin"}, 1, false, "エラー CODE=302"},
        {{"--follow"}, {"/redirect=302/a.bin"}, 0, true, "a.bin: "},
        {{"--stop-on-error", "-j", "1"}, {"/missing", "/a.bin"}, 1, false, "エラー CODE=404"},
        {{"-j", "1"}, {"/missing", "/a.bin"}, 1, true, "エラー CODE=404"},
        {{"--comment", "メモ"}, {"/a.bin"}, 0, true, "コメント： メモ\r\n"},
        {{"--retry", "1"}, {"/too-many=1/a.bin"}, 0, true, "CODE=429によるリトライ1回目"},
        {{}, {"/%61.bin"}, 0, true, " -> a.bin: "},
        {{"--no-decode-names"}, {"/%61.bin", "/a.bin"}, 0, true, " -> %61.bin: "},
        {{}, {"/disposition=attachment%3Bfilename%3Dc.bin/a.bin"}, 0, true, " -> a.bin: "},
        {{"--content-disposition"},
         {"/disposition=attachment%3Bfilename%3Dc.bin/a.bin"},
         0,
         false,
         " -> c.bin: "},
    };
    for (const Case& c : cases) {
        FaultPeer fault(root.path());  // busy counts start again
        TempDir out;
        std::vector<std::string> args = {"get", "-o", out.str()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const std::string& path : c.paths) args.push_back(fault.url() + path);
        SCOPED_TRACE(c.options.empty() ? c.paths.front() : c.options.front());
        auto r = RunCli(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        // For a case that must not fetch a.bin the expected content is "", whether the job failed
        // or was saved under another name, as with c.bin.
        EXPECT_EQ(ReadFile(out.path() / "a.bin"), c.fetched ? "a" : "");
        EXPECT_NE(ReadFile(out.path() / "_Rakuda00.log").find(c.log_piece), std::string::npos);
    }
}

TEST_F(CliGet, RefererAndCookiesReachTheRequestsAndCookiesNeverTheLog) {
    WriteFile(root.path() / "a.bin", "a");
    WriteFile(root.path() / "d" / "a.bin", "a");
    const std::string cookies = save.str() + "/cookies.txt";
    WriteFile(cookies, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret123\n");
    ASSERT_EQ(::chmod(cookies.c_str(), 0600), 0);
    FaultPeer fault(root.path());
    const std::string jar = save.str() + "/jar.txt";
    // One job at a time fixes the order of the requests, which are examined by index below.
    auto r = RunCli({"get", "-o", save.str(), "-j", "1", "--referer", "auto", "--cookies", cookies,
                     "--cookie-jar", jar, fault.url() + "/set-cookie=token=new/a.bin",
                     fault.url() + "/d/a.bin"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto requests = fault.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Values("Cookie"), std::vector<std::string>{"sid=secret123"});
    // With "auto" the referer is the folder of the requested URL: "/d/a.bin" sends "/d/".
    EXPECT_EQ(requests[1].Values("Referer"), std::vector<std::string>{fault.url() + "/d/"});
    EXPECT_EQ(ReadFile(save.path() / "_Rakuda00.log").find("secret123"), std::string::npos);
    EXPECT_EQ(r.err.find("secret123"), std::string::npos);
    EXPECT_NE(ReadFile(jar).find("token\tnew"), std::string::npos) << ReadFile(jar);

    auto fixed = RunCli({"get", "-o", save.str(), "--no-log", "--policy", "overwrite", "--referer",
                         "https://pages.example.jp/", fault.url() + "/d/a.bin"});
    EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
    requests = fault.Requests();
    // A referer from an https page is not sent with a plain http request, so the header has to be
    // absent although the option gave one.
    EXPECT_TRUE(requests.back().Values("Referer").empty()) << requests.back().raw;

    // Logins that others may read are not used: the run does not start.
    ASSERT_EQ(::chmod(cookies.c_str(), 0644), 0);
    auto refused =
        RunCli({"get", "-o", save.str(), "--cookies", cookies, fault.url() + "/d/a.bin"});
    EXPECT_EQ(refused.exit_code, 1);
    // The number is 01 because the first run wrote 00 and the one after it used --no-log.
    const std::string log = ReadFile(save.path() / "_Rakuda01.log");
    EXPECT_NE(log.find("他のユーザーも読み書きできるため使いません"), std::string::npos) << log;
    // The list read before the refused run still has the right length, so that run sent nothing.
    EXPECT_EQ(fault.Requests().size(), requests.size());
}

// Gives the bare file names as a set, so that two listings can be compared whatever order the
// directory returns them in.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

TEST_F(CliGet, TheRunKeepsTheCookiesServersSetAndReplacesTheJarWholeOrNotAtAll) {
    WriteFile(root.path() / "a.bin", "a");
    WriteFile(root.path() / "b.bin", "b");
    FaultPeer fault(root.path());
    const std::string jar = save.str() + "/jar.txt";
    // The cookie's path is the folder of the URL that set it.
    const std::string setter = fault.url() + "/set-cookie=token=new";
    // Both files lie under the same folder, so the cookie set with a.bin applies to b.bin. The
    // single job makes sure that it is stored before the second request goes out.
    auto r = RunCli({"get", "-o", save.str(), "-j", "1", "--no-log", "--cookie-jar", jar,
                     setter + "/a.bin", setter + "/b.bin"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto requests = fault.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Values("Cookie").empty());
    EXPECT_EQ(requests[1].Values("Cookie"), std::vector<std::string>{"token=new"});
    const std::string kept = ReadFile(jar);
    EXPECT_NE(kept.find("token\tnew"), std::string::npos) << kept;
    struct stat st {};
    ASSERT_EQ(::stat(jar.c_str(), &st), 0);
    // The jar can hold logins, so it is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A full disk: the next jar does not fit. The old one stays, and the run fails saying why.
    std::string many;  // cookies of other sites: none is sent, every one goes into the jar
    // 3000 values of 64 characters make 192000 bytes before names and sites are counted, well over
    // the 131072 bytes allowed below.
    for (int i = 0; i < 3000; ++i) {
        many += "site" + std::to_string(i) + ".example.jp\tFALSE\t/\tFALSE\t0\tname\t" +
                std::string(64, 'v') + "\n";
    }
    const std::string cookies = save.str() + "/cookies.txt";
    WriteFile(cookies, many);
    ASSERT_EQ(::chmod(cookies.c_str(), 0600), 0);
    // Taken after the cookie file is written, so any difference afterwards comes from the run,
    // such as a half-written jar under a temporary name.
    const std::set<std::string> before = Names(save.path());
    ProcessResult full;
    {
        // The limit is confined to this block, so it is lifted again before the checks and the
        // rest of the tests.
        ScopedFileSizeLimit limit(128 * 1024);
        full = RunCli({"get", "-o", save.str(), "--no-log", "--policy", "overwrite", "--cookies",
                       cookies, "--cookie-jar", jar, fault.url() + "/a.bin"});
    }
    EXPECT_EQ(full.exit_code, 1) << full.err;
    EXPECT_NE(full.err.find("クッキーを保存できませんでした: " + jar), std::string::npos)
        << full.err;
    EXPECT_TRUE(full.err.ends_with("エラーが起きました\n")) << full.err;
    const std::string after = ReadFile(jar);
    // Compared inside EXPECT_TRUE so that a failure prints the size rather than the whole jar.
    EXPECT_TRUE(after == kept) << "a jar of " << after.size() << " bytes";
    EXPECT_EQ(Names(save.path()), before);
}

TEST_F(CliGet, ARefusedCookieFileTellsWhyWithoutALog) {
    WriteFile(root.path() / "a.bin", "a");
    FaultPeer fault(root.path());
    const std::string readable = save.str() + "/readable.txt";
    WriteFile(readable, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret\n");
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    fs::create_directory(save.path() / "folder");
    // Three different reasons for refusal: the mode lets others read it, it is a folder, and it
    // does not exist. Each needs its own message, since with --no-log the terminal is the only
    // place to learn it.
    const std::pair<std::string, const char*> cases[] = {
        {readable, "他のユーザーも読み書きできるため使いません"},
        {save.str() + "/folder", "は通常のファイルではないか"},
        {save.str() + "/missing.txt", "クッキーファイルが読めません"},
    };
    for (const auto& [file, reason] : cases) {
        auto r = RunCli(
            {"get", "-o", save.str(), "--no-log", "--cookies", file, fault.url() + "/a.bin"});
        EXPECT_EQ(r.exit_code, 1) << file;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    }
    // Checked once for the three runs: the cookie file is examined before a request is sent.
    EXPECT_TRUE(fault.Requests().empty());
}

// Timed, as the limit is: 4 MiB at 1 MiB/s take at least 3 s.
TEST_F(CliGet, TheRateLimitHoldsTheRunBack) {
    WriteFile(root.path() / "big.bin", std::string(4 * 1024 * 1024, 'x'));
    NginxPeer web(root.path());
    // A steady clock is used because a correction of the system time during the run would distort
    // the measurement.
    const auto started = std::chrono::steady_clock::now();
    auto r = RunCli(
        {"get", "-o", save.str(), "--no-log", "--limit-rate", "1m", web.http_url() + "/big.bin"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The nominal time is 4 s; the lower bound leaves room for a first burst. There is no upper
    // bound, so a slow machine does not fail the test.
    EXPECT_GE(seconds, 3.0);
    EXPECT_EQ(fs::file_size(save.path() / "big.bin"), 4u * 1024 * 1024);
}

TEST_F(CliGet, BadArgumentsAreUsageErrors) {
    // Values just outside what is accepted stand beside missing ones: -j 4 is refused while other
    // tests use 3, and "5g" is refused while "1m" works. A list file and a URL cannot be combined,
    // and a --resolve entry needs a numeric port and an address.
    const std::vector<std::vector<std::string>> cases = {
        {"get"},
        {"get", "-j", "4", "http://127.0.0.1/a"},
        {"get", "-j"},
        {"get", "--policy", "ask-me", "http://127.0.0.1/a"},
        {"get", "--bogus", "http://127.0.0.1/a"},
        {"get", "-i", "list.txt", "http://127.0.0.1/a"},
        {"get", "--referer", "ftp://x/", "http://127.0.0.1/a"},
        {"get", "--limit-rate", "fast", "http://127.0.0.1/a"},
        {"get", "--limit-rate", "5g", "http://127.0.0.1/a"},
        {"get", "--cookies"},
        {"get", "--resolve", "h:http:127.0.0.1", "http://h/a"},
        {"get", "--resolve", "h:80", "http://h/a"},
    };
    for (const auto& args : cases) {
        auto r = RunCli(args);
        // Code 2 separates a usage error from a failed transfer, which gives 1. Trying these
        // addresses instead of rejecting the arguments would therefore show up here.
        EXPECT_EQ(r.exit_code, 2) << args.back() << ": " << r.err;
    }
    auto help = RunCli({"get", "--help"});
    // Help that was asked for is not an error: it exits with 0 and goes to standard output.
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("使い方: rakuda-cli get"), std::string::npos);
}

}  // namespace

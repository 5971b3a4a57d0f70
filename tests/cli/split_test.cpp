// rakuda-cli get --split: large files in ranges over several connections, against nginx and
// the fault server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <regex>

#include "engine/split_state.h"
#include "tests/support/peers.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr int64_t kMiB = 1 << 20;

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The Range values of the requests, "" for a request without one.
std::vector<std::string> Ranges(const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> ranges;
    for (const RecordedRequest& r : requests) {
        const auto values = r.Values("Range");
        ranges.push_back(values.empty() ? "" : values.front());
    }
    return ranges;
}

// The bytes the requests asked for of a file of `size` bytes (a request without a Range,
// the whole file).
int64_t AskedBytes(const std::vector<std::string>& ranges, int64_t size) {
    int64_t bytes = 0;
    const std::regex range("bytes=([0-9]+)-([0-9]*)");
    for (const std::string& r : ranges) {
        std::smatch m;
        if (!std::regex_match(r, m, range)) {
            bytes += size;
            continue;
        }
        const int64_t last = m[2].length() ? std::stoll(m[2]) : size - 1;
        bytes += last + 1 - std::stoll(m[1]);
    }
    return bytes;
}

class CliSplit : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(root.path() / "big.bin", content); }
    // The run's one log row of the file, and what it left in the folder.
    void ExpectFetchedWhole(const ProcessResult& r, const std::string& name = "big.bin") {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(ReadFile(save.path() / name) == content);
        EXPECT_FALSE(fs::exists(fs::symlink_status(save.path() / (name + ".rkpart"))));
        EXPECT_EQ(Count(ReadFile(save.path() / "_Rakuda00.log"), "-> " + name + ": "), 1u);
    }

    TempHome home;
    TempDir root, save;
    const std::string content = RandomBytes(8 * kMiB, 1);
};

TEST_F(CliSplit, ALargeFileComesInRangesFromAServerThatGivesThem) {
    NginxPeer web(root.path());
    auto r = RunCli(
        {"get", "-o", save.str(), "-j", "3", "--split", "1", web.http_url() + "/slow/big.bin"});
    ExpectFetchedWhole(r);
    // Besides the range check from byte 0, parts that other connections fetched.
    const std::string log = web.SlowLog();
    EXPECT_EQ(Count(log, "206 bytes=0- "), 1u) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("206 bytes=[1-9][0-9]*-[0-9]+ "))) << log;
}

TEST_F(CliSplit, TheRangeCheckDecidesAndTheSettingOffAsksNoRange) {
    FaultPeer fault(root.path());
    struct Case {
        const char* path;
        const char* split;
        std::vector<std::string> ranges;  // of the requests, in order
    };
    const Case cases[] = {
        // No range answer to the check: the file comes whole on one connection.
        {"/ignore-range/big.bin", "1", {"", "bytes=0-", ""}},
        {"/wrong-range/big.bin", "1", {"", "bytes=0-", ""}},
        {"/big.bin", "9", {""}},  // smaller than the size to split
        {"/big.bin", "0", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " --split " + c.split);
        for (const auto& entry : fs::directory_iterator(save.path())) fs::remove(entry.path());
        const size_t before = fault.Requests().size();
        auto r =
            RunCli({"get", "-o", save.str(), "-j", "3", "--split", c.split, fault.url() + c.path});
        ExpectFetchedWhole(r);
        const auto requests = fault.Requests();
        EXPECT_EQ(Ranges({requests.begin() + static_cast<long>(before), requests.end()}), c.ranges);
    }
}

TEST_F(CliSplit, AFileChangedBetweenRangesIsFetchedAnew) {
    FaultPeer fault(root.path());
    const std::string changed = RandomBytes(8 * kMiB, 2);
    WriteFile(root.path() / "big.bin.changed", changed);
    // The first answer and the check's (which stalls) are of one file, every later answer
    // of another: the first part another connection asks for shows the change.
    auto r = RunCli({"get", "-o", save.str(), "-j", "3", "--split", "1",
                     fault.url() + "/changes-after=2/stall-ranges=65536/big.bin"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(ReadFile(save.path() / "big.bin") == changed);
    EXPECT_FALSE(fs::exists(save.path() / "big.bin.rkpart"));
    const std::string log = ReadFile(save.path() / "_Rakuda00.log");
    EXPECT_EQ(Count(log, "-> big.bin: "), 1u) << log;
    EXPECT_NE(log.find("サーバーのファイルが変わったため"), std::string::npos) << log;
}

TEST_F(CliSplit, AStopOrAKillLeavesEveryRangeForTheNextRun) {
    constexpr int64_t kStall = 3 * kMiB / 2;
    FaultPeer fault(root.path());
    struct Case {
        int signal;
        bool named_by_server;  // --content-disposition, and the answers name named.bin
    };
    for (const Case c : {Case{SIGTERM, false}, Case{SIGKILL, false}, Case{SIGKILL, true}}) {
        SCOPED_TRACE(c.signal);
        SCOPED_TRACE(c.named_by_server);
        const int signal = c.signal;
        const std::string name = c.named_by_server ? "named.bin" : "big.bin";
        const std::string url =
            fault.url() +
            (c.named_by_server ? "/disposition=attachment%3Bfilename%3Dnamed.bin" : "");
        const std::string stall = url + "/stall-ranges=" + std::to_string(kStall) + "/big.bin";
        const fs::path control = save.path() / (name + ".rkpart");
        std::vector<std::string> args = {"get", "-o", save.str(), "--split", "1"};
        if (c.named_by_server) args.push_back("--content-disposition");
        for (const auto& entry : fs::directory_iterator(save.path())) fs::remove(entry.path());
        // Made before the fork: the child only execs.
        std::vector<const char*> argv = {RAKUDA_CLI_PATH};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        for (const char* arg : {"-j", "3", "--no-log"}) argv.push_back(arg);
        argv.push_back(stall.c_str());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            for (int target : {0, 1, 2}) dup2(null, target);
            execv(RAKUDA_CLI_PATH, const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        // The check's answer and the two other connections' each stop after kStall bytes: the
        // file is large enough for the third connection to find a rest to split, however far
        // the other two have come.
        bool stalled = true;
        for (int n = 0; n < 3 && stalled; ++n) stalled = fault.WaitForStall();
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(stalled);
        if (signal == SIGTERM) {
            EXPECT_EQ(WEXITSTATUS(status), 143);
        }

        struct stat st;
        ASSERT_EQ(lstat(control.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        const auto record = engine::ReadSplitRecord(control.string());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->version.size, 8 * kMiB);
        // What the record holds is no more than came; the next run takes it at its word.
        const int64_t done = engine::CoveredBytes(record->done);
        EXPECT_LE(done, 3 * kStall);

        // One connection, so that each missing range is asked for once.
        const size_t before = fault.Requests().size();
        args.insert(args.end(), {"-j", "1", url + "/big.bin"});
        auto r = RunCli(args);
        ExpectFetchedWhole(r, name);
        if (done > 0) {
            EXPECT_NE(ReadFile(save.path() / "_Rakuda00.log")
                          .find("(Use RESUME start " + std::to_string(done) + ")"),
                      std::string::npos);
        }
        // The next run asks for the missing bytes only, besides the 512 of the check.
        const auto requests = fault.Requests();
        auto ranges = Ranges({requests.begin() + static_cast<long>(before), requests.end()});
        // A name from the server comes with a first, plain answer, left unread.
        if (c.named_by_server) {
            ASSERT_FALSE(ranges.empty());
            EXPECT_EQ(ranges[0], "");
            ranges.erase(ranges.begin());
        }
        // The first request asks for the bytes to compare; its answer tells the version.
        ASSERT_GE(ranges.size(), 2u);
        EXPECT_EQ(ranges[0], "bytes=0-511");
        ranges.erase(ranges.begin());
        EXPECT_EQ(AskedBytes(ranges, 8 * kMiB), 8 * kMiB - done);
    }
}

// A control file that does not fit the remote file any more: every byte is fetched anew.
TEST_F(CliSplit, AControlFileOfAnotherVersionIsNotTrusted) {
    FaultPeer fault(root.path());
    struct Case {
        const char* name;
        engine::RemoteVersion version;  // the record's
        char local;                     // what the local file holds where the record says done
    };
    const Case cases[] = {
        {"another size", {8 * kMiB + 1, "", ""}, content[0]},
        {"another ETag", {8 * kMiB, "\"old\"", ""}, content[0]},
        {"other first bytes", {8 * kMiB, "", ""}, static_cast<char>(content[0] ^ 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(save.path())) fs::remove(entry.path());
        std::string local = content.substr(0, 4 * kMiB);
        local[0] = c.local;
        local.resize(8 * kMiB);
        // Right in the bytes the check compares (but for byte 0 in the last case), wrong after.
        std::fill(local.begin() + 512, local.begin() + 4 * kMiB, 'x');
        WriteFile(save.path() / "big.bin", local);
        ASSERT_TRUE(engine::WriteSplitRecord((save.path() / "big.bin.rkpart").string(),
                                             {c.version, {{0, 4 * kMiB}}}, nullptr));
        auto r =
            RunCli({"get", "-o", save.str(), "-j", "1", "--split", "1", fault.url() + "/big.bin"});
        ExpectFetchedWhole(r);
        EXPECT_EQ(ReadFile(save.path() / "_Rakuda00.log").find("RESUME"), std::string::npos);
    }
}

}  // namespace

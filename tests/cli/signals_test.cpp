// A run ended from outside: Ctrl+C, SIGTERM and SIGHUP stop it as "中断(&B)" does, the log
// is written, and the exit code tells the signal as shells report one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/peers.h"
#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Waits until the server has been asked (the run is under way); false after a long while.
bool WaitForRequest(const FaultPeer& fault) {
    for (int i = 0; i < 400 && fault.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !fault.Requests().empty();
}

TEST(CliSignals, ACancelExitsWith128PlusTheSignalAndWritesTheLog) {
    TempHome home;
    TempDir root;
    WriteFile(root.path() / "big.bin", std::string(100000, 'x'));
    struct Case {
        const char* what;
        int signal;
        int exit_code;
        bool sets;  // sets run instead of get
    };
    const Case cases[] = {
        {"get, Ctrl+C", SIGINT, 130, false},
        {"get, SIGTERM", SIGTERM, 143, false},
        {"get, SIGHUP", SIGHUP, 129, false},
        {"sets run, SIGHUP", SIGHUP, 129, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultPeer fault(root.path());
        TempDir out;
        const std::string url = fault.url() + "/stall=3000/big.bin";
        std::vector<std::string> args = {"get", "-o", out.str(), url};
        if (c.sets) {
            WriteFile(out.path() / "urls.txt", url + "\n");
            ASSERT_EQ(RunCli({"sets", "new", "夜", "-o", out.str(), "-i", out.str() + "/urls.txt"})
                          .exit_code,
                      0);
            args = {"sets", "run", "夜"};
        }
        TerminalCli cli(args);
        ASSERT_TRUE(cli.started());
        ASSERT_TRUE(WaitForRequest(fault));
        cli.Signal(c.signal);
        EXPECT_EQ(cli.Finish(), c.exit_code) << cli.output();
        EXPECT_NE(cli.output().find("キャンセルされました"), std::string::npos) << cli.output();
        const std::string log = ReadFile(out.path() / "_Rakuda00.log");
        EXPECT_NE(log.find(url + " -> キャンセル"), std::string::npos) << log;
        EXPECT_TRUE(fs::exists(out.path() / "big.bin"));  // kept for a resume
    }
}

}  // namespace

// rakuda-native-host as the browser runs it: framed messages on its standard input, framed
// replies on its standard output, on a private session bus with a stand-in for the window
// (tests/peers/rakuda_window.py) and a stand-in `rakuda` beside a copy of the host.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rakuda_version.h"
#include "strings/string_table.h"
#include "tests/support/peers.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

std::string Frame(const std::string& body) {
    const auto length = static_cast<uint32_t>(body.size());
    std::string frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    return frame + body;
}

std::string Frames(const std::vector<std::string>& bodies) {
    std::string stream;
    for (const std::string& body : bodies) stream += Frame(body);
    return stream;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Refused(int text) {
    return "{\"ok\":false,\"error\":" + Quoted(strings::Load(text)) + "}";
}

const std::string kPing = R"({"type":"ping"})";
const std::string kPong = R"({"ok":true,"version":")" RAKUDA_VERSION_TEXT R"("})";

std::string AddMessage(const std::vector<std::string>& urls) {
    std::string list;
    for (const std::string& url : urls) list += (list.empty() ? "" : ",") + Quoted(url);
    return R"({"type":"add","page":"https://h/p.html","urls":[)" + list + "]}";
}

std::string ExtractMessage(const std::string& page) {
    return R"({"type":"extract","page":)" + Quoted(page) + "}";
}

std::string Added(int count) {
    return R"({"ok":true,"added":)" + std::to_string(count) + "}";
}

const std::string kDone = R"({"ok":true})";

// The longest URL the window takes: 8 KiB.
const std::string kLongestUrl = "http://h/" + std::string(8 * 1024 - 9, 'a');

// The stand-in window's first line: its arguments, and whether it was started detached
// from the browser's pipe (standard streams on /dev/null, a session of its own).
std::string ArgvLine(const std::vector<std::string>& args, bool detached = true) {
    std::string list;
    for (const std::string& arg : args) list += (list.empty() ? "" : ", ") + Quoted(arg);
    return "[\"argv\", [" + list + "], " + Quoted(detached ? "detached" : "attached") + "]\n";
}

class NativeHostTest : public ::testing::Test {
protected:
    NativeHostTest() {
        std::filesystem::copy_file(RAKUDA_NATIVE_HOST_PATH, host_);
        NewBus();
    }

    // A fresh session bus: nobody owns the window's name on it; the windows on the last
    // one end with it.
    void NewBus() {
        window_.Stop();
        bus_env_.reset();
        bus_.reset();
        bus_.emplace();
        bus_env_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_->address());
        std::filesystem::remove(log_);
    }

    struct Run {
        int exit_code = -1;
        std::vector<std::string> replies;
        bool framed = true;  // every byte of the output belonged to a whole frame
    };

    // With `small_stack` the system takes command lines of at most 128 KiB.
    Run RunHost(const std::string& input, bool small_stack = false) {
        std::vector<std::string> argv{host_.string()};
        if (small_stack)
            argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -S -s 256 && exec \"$0\""});
        const testing_support::ProcessResult result = testing_support::RunProcess(argv, input);
        Run run;
        run.exit_code = result.exit_code;
        std::string_view out = result.out;
        while (out.size() >= sizeof(uint32_t)) {
            uint32_t length = 0;
            std::memcpy(&length, out.data(), sizeof length);
            out.remove_prefix(sizeof length);
            if (length > out.size()) break;
            run.replies.emplace_back(out.substr(0, length));
            out.remove_prefix(length);
        }
        run.framed = out.empty();
        return run;
    }

    // The stand-in `rakuda` beside the host: it logs its arguments and becomes the window.
    void PlaceStandInProgram(const std::string& body) {
        const std::filesystem::path program = dir_.path() / "rakuda";
        WriteFile(program, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    std::string WindowCommand() const {
        return "ulimit -S -s 8192 && exec /usr/bin/python3 " RAKUDA_SOURCE_DIR
               "/tests/peers/rakuda_window.py --log " +
               log_.string();
    }
    // A window that runs already, started by the test.
    void StartWindow(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv{"/usr/bin/python3",
                                      RAKUDA_SOURCE_DIR "/tests/peers/rakuda_window.py", "--log",
                                      log_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        window_.Start(argv, true);
        ASSERT_EQ(window_.ReadLine(), "ready");
    }
    std::string Log() const {
        return std::filesystem::exists(log_) ? ReadFile(log_) : std::string();
    }

    testing_support::TempDir dir_;
    std::filesystem::path host_ = dir_.path() / "rakuda-native-host";
    std::filesystem::path log_ = dir_.path() / "window.log";
    std::optional<testing_support::SessionBusPeer> bus_;
    std::optional<testing_support::ScopedEnv> bus_env_;
    testing_support::PeerProcess window_;
};

// Every malformed or hostile message is answered with its reason (or, where the stream
// cannot be followed, answered and ended), the host goes on with the next message where it
// can, and nothing reaches the window.
TEST_F(NativeHostTest, HostileInputIsAnsweredAndNeverReachesTheWindow) {
    const std::string bad_json = Refused(9962);
    const std::string bad_form = Refused(9963);
    const std::string bad_url = Refused(9952);
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> replies;
        int exit_code;
    };
    const std::vector<Case> cases = {
        {"nothing at all", "", {}, 0},
        {"an empty message", Frames({"", kPing}), {bad_json, kPong}, 0},
        {"exactly 1 MiB", Frame(kPing + std::string(1024 * 1024 - kPing.size(), ' ')), {kPong}, 0},
        {"above 1 MiB", Frame(std::string(1024 * 1024 + 1, ' ')), {Refused(9961)}, 1},
        {"a length of 4 GiB", std::string(4, '\xff'), {Refused(9961)}, 1},
        {"a cut length", std::string(2, '\x01'), {Refused(9960)}, 1},
        {"a cut body", Frame(kPing).substr(0, 9), {Refused(9960)}, 1},
        {"cut JSON", Frames({R"({"type":"pi)"}), {bad_json}, 0},
        {"not UTF-8", Frames({"{\"type\":\"ping\",\"x\":\"\xff\"}"}), {bad_json}, 0},
        {"an overlong form", Frames({"{\"type\":\"ping\",\"x\":\"\xc0\xaf\"}"}), {bad_json}, 0},
        {"a lone surrogate", Frames({R"({"type":"ping","x":"\ud800"})"}), {bad_json}, 0},
        {"a raw control character", Frames({"{\"type\":\"ping\",\"x\":\"\t\"}"}), {bad_json}, 0},
        {"a name twice", Frames({R"({"type":"ping","type":"add"})"}), {bad_json}, 0},
        {"text after the value", Frames({kPing + " x"}), {bad_json}, 0},
        {"a nesting bomb",
         Frames({std::string(500000, '[') + std::string(500000, ']')}),
         {bad_json},
         0},
        {"nesting within bounds",
         Frames({R"({"type":"ping","x":)" + std::string(32, '[') + std::string(32, ']') + "}"}),
         {kPong},
         0},
        {"not an object", Frames({R"(["ping"])"}), {bad_form}, 0},
        {"a type that is no string", Frames({R"({"type":1})"}), {bad_form}, 0},
        {"an unknown type", Frames({R"({"type":"delete"})"}), {Refused(9964)}, 0},
        {"urls that are no list", Frames({R"({"type":"add","urls":"http://h/a"})"}), {bad_form}, 0},
        {"a URL that is no string", Frames({R"({"type":"add","urls":[1]})"}), {bad_form}, 0},
        {"a page that is no string",
         Frames({R"({"type":"add","urls":[],"page":5})"}),
         {bad_form},
         0},
        {"extract without a page", Frames({R"({"type":"extract"})"}), {bad_form}, 0},
        {"another scheme",
         Frames({AddMessage({"http://h/a", "javascript:alert(1)"})}),
         {bad_url},
         0},
        {"a capital scheme", Frames({AddMessage({"HTTP://H/A"})}), {bad_url}, 0},
        {"two lines in one", Frames({AddMessage({R"(http://h/a\nhttp://h/b)"})}), {bad_url}, 0},
        {"a NUL inside", Frames({AddMessage({R"(http://h/a\u0000b)"})}), {bad_url}, 0},
        {"a URL above 8 KiB", Frames({AddMessage({kLongestUrl + "a"})}), {bad_url}, 0},
        {"a page that is no URL", Frames({ExtractMessage("file:///etc/passwd")}), {bad_url}, 0},
        {"too many URLs",
         Frames({AddMessage(std::vector<std::string>(100001, "http:"))}),
         {Refused(9953)},
         0},
        {"an empty list", Frames({AddMessage({}), kPing}), {Added(0), kPong}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = RunHost(c.input);
        EXPECT_EQ(run.replies, c.replies);
        EXPECT_TRUE(run.framed);
        EXPECT_EQ(run.exit_code, c.exit_code);
    }
    EXPECT_EQ(Log(), "");
}

// A long-lived port: many messages, each answered in turn, the window's own count and its
// refusal passed on as it gave them.
TEST_F(NativeHostTest, MessagesReachTheRunningWindow) {
    const std::string running = strings::Load(9950);
    struct Case {
        const char* what;
        std::vector<std::string> window_options;
        std::vector<std::string> replies;
    };
    const std::vector<Case> cases = {
        {"taken", {}, {kPong, Added(2), kDone, Added(2)}},
        {"refused during a run",
         {"--refuse", "jp.kaze.Rakuda1.Error.Running", running},
         {kPong, R"({"ok":false,"error":")" + running + "\"}",
          R"({"ok":false,"error":")" + running + "\"}",
          R"({"ok":false,"error":")" + running + "\"}"}},
    };
    const std::string stream = Frames(
        {kPing, AddMessage({"http://h/a.zip", "http://H/A.ZIP", "ftp://h/b.zip"}),
         ExtractMessage("https://h/page.html"), AddMessage({"https://h/c.zip", kLongestUrl})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewBus();
        StartWindow(c.window_options);
        const Run run = RunHost(stream);
        EXPECT_EQ(run.replies, c.replies);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(Log(), ArgvLine({}, false) +
                             R"(["AddUrls", ["http://h/a.zip", "http://H/A.ZIP", "ftp://h/b.zip"]])"
                             "\n"
                             R"(["Extract", "https://h/page.html"])"
                             "\n"
                             R"(["AddUrls", ["https://h/c.zip", ")" +
                             kLongestUrl + "\"]]\n");
    }
}

// No window owns the name: the host starts `rakuda` (the one beside it) detached from the
// browser's pipe, with the URLs for an add, and for an extract waits for its window to ask
// it; without a window, a program or a bus it says why.
TEST_F(NativeHostTest, NoWindowStartsOne) {
    const std::string stand_in = WindowCommand() + " \"$@\"";
    const std::string not_started =
        "{\"ok\":false,\"error\":" +
        Quoted(strings::Load(9966) + "：" + strings::SystemErrorText(ENOENT)) + "}";
    const std::string no_bus =
        "{\"ok\":false,\"error\":" +
        Quoted(strings::Load(9965) + "：" + strings::SystemErrorText(ENOENT)) + "}";
    struct Case {
        const char* what;
        std::optional<std::string> program;  // the stand-in's script; none: no `rakuda`
        bool bus;
        bool small_stack;
        std::string message;
        std::string reply;
        std::string log;
    };
    std::vector<std::string> long_urls;
    std::string long_list;
    for (int i = 0; i < 200; ++i) {
        long_urls.push_back("http://h/" + std::to_string(i) + std::string(1000, 'a'));
        long_list += (long_list.empty() ? "" : ", ") + Quoted(long_urls.back());
    }
    const std::vector<Case> cases = {
        {"an add starts a window with the URLs", stand_in, true, false,
         AddMessage({"http://h/a.zip", "https://h/b.zip"}), Added(2),
         ArgvLine({"http://h/a.zip", "https://h/b.zip"})},
        {"URLs too long for a command line are handed over once it runs", stand_in, true, true,
         AddMessage(long_urls), Added(200), ArgvLine({}) + "[\"AddUrls\", [" + long_list + "]]\n"},
        {"an extract starts a window, then asks it", stand_in, true, false,
         ExtractMessage("https://h/page.html"), kDone,
         ArgvLine({}) + R"(["Extract", "https://h/page.html"])"
                        "\n"},
        {"a window that never comes", "exit 1", true, false, AddMessage({"http://h/a.zip"}),
         Refused(9967), ""},
        {"no rakuda to start", std::nullopt, true, false, ExtractMessage("https://h/page.html"),
         not_started, ""},
        {"no session bus", stand_in, false, false, AddMessage({"http://h/a.zip"}), no_bus, ""},
    };
    const testing_support::TempDir empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewBus();
        std::filesystem::remove(dir_.path() / "rakuda");
        if (c.program) PlaceStandInProgram(*c.program);
        // Only the `rakuda` beside the host may be found.
        const testing_support::ScopedEnv path("PATH", empty.str());
        std::optional<testing_support::ScopedEnv> no_bus_env;
        if (!c.bus)
            no_bus_env.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + empty.str() + "/bus");
        const Run run = RunHost(Frame(c.message), c.small_stack);
        EXPECT_EQ(run.replies, std::vector<std::string>{c.reply});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(Log(), c.log);
    }
}

}  // namespace

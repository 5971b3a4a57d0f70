// The resume negotiation against scripted answers: the cases no real server here shows.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

#include "engine/resume.h"
#include "engine/worker.h"
#include "tests/support/test_support.h"

using engine::CDownloadInfo;
using engine::CDownloadRun;
using engine::DownloadOwner;
using engine::WM_DL_PROGRESS;

namespace {

// One scripted reply. The body is what Read hands out, and nothing ties it to the Content-Length
// in the headers: an answer may state 10000 bytes and carry none. Header names are looked up
// exactly as spelled here.
struct Answer {
    int status;
    std::map<std::string, std::string> headers;
    std::string body;
};

// Answers requests in order from a script and keeps the header lines each request got.
class Script {
public:
    explicit Script(std::deque<Answer> answers) : answers_(std::move(answers)) {}
    // A script that has run out keeps giving a bare 500, so a request too many cannot block or
    // crash the worker; it shows in the outcome and as an extra entry in sent().
    Answer Next() {
        std::lock_guard lock(lock_);
        if (answers_.empty()) return {500, {}, ""};
        Answer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void Record(std::string headers) {
        std::lock_guard lock(lock_);
        sent_.push_back(std::move(headers));
    }
    // Hands out a copy made under the lock, so the caller's list cannot change under it.
    std::vector<std::string> sent() {
        std::lock_guard lock(lock_);
        return sent_;
    }

private:
    std::mutex lock_;
    std::deque<Answer> answers_;
    std::vector<std::string> sent_;
};

// Hands a worker the script's answers through the interface of a real request. One object serves
// one Send: the read position is not set back for a second answer.
class ScriptedRequest : public engine::inet::HttpRequest {
public:
    explicit ScriptedRequest(Script* script) : script_(script) {}
    void AddHeaders(std::string_view lines, bool) override { headers_ += lines; }
    bool Send(platform::Error*) override {
        // The headers are recorded as they stand at the time of sending, and before the answer is
        // taken, so entry n of sent() belongs to answer n of the script.
        script_->Record(headers_);
        answer_ = script_->Next();
        return true;
    }
    int StatusCode() const override { return answer_.status; }
    std::optional<std::string> Header(std::string_view name) const override {
        auto it = answer_.headers.find(std::string(name));
        if (it == answer_.headers.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> SentHeaders() const override { return {headers_}; }
    int64_t Read(char* buffer, size_t size, platform::Error*) override {
        // Gives at most what is left and then 0, which is the end of the body. A 512-byte body
        // read with a 300-byte buffer comes as 300, 212 and 0.
        size_t n = std::min(size, answer_.body.size() - read_);
        answer_.body.copy(buffer, n, read_);
        read_ += n;
        return static_cast<int64_t>(n);
    }
    void Abort() override {}

private:
    Script* script_;
    std::string headers_;
    Answer answer_;
    size_t read_ = 0;
};

// Each request opened on any connection draws from the same script, so the order of the answers
// holds across reconnects. Verb, path and flags are ignored.
class ScriptedConnection : public engine::inet::HttpConnection {
public:
    explicit ScriptedConnection(Script* script) : script_(script) {}
    std::unique_ptr<engine::inet::HttpRequest> OpenRequest(std::string_view, std::string_view,
                                                           uint32_t, std::string_view) override {
        return std::make_unique<ScriptedRequest>(script_);
    }

private:
    Script* script_;
};

// Connects at once to any host. The script is borrowed, here and in the connections and requests
// made from it, and must outlive them all.
class ScriptedSession : public engine::inet::Session {
public:
    explicit ScriptedSession(Script* script) : script_(script) {}
    bool Http11Capable() const override { return true; }
    const std::string& agent() const override { return agent_; }
    std::unique_ptr<engine::inet::HttpConnection> ConnectHttp(engine::inet::Service,
                                                              std::string_view, uint16_t,
                                                              std::string_view, std::string_view,
                                                              const platform::Event*,
                                                              platform::Error*) override {
        return std::make_unique<ScriptedConnection>(script_);
    }
    std::unique_ptr<engine::inet::FtpConnection> ConnectFtp(std::string_view, uint16_t,
                                                            const platform::Event*,
                                                            platform::Error* error) override {
        platform::Fail(error, platform::ErrorCode::Network, "no FTP here");
        return nullptr;
    }

private:
    Script* script_;
    std::string agent_ = "Rakuda Ver1.06";
};

// Stands in for the window side. Progress is taken and dropped, other messages are ignored, and a
// question gets the reply for one that nobody answered, so no test waits for a user.
class QuietOwner : public DownloadOwner {
public:
    void Post(unsigned message, CDownloadInfo* info) override {
        if (message == WM_DL_PROGRESS) (void)info->TakeProgress();
    }
    engine::Answer Send(CDownloadInfo*, engine::Question question) override {
        return engine::Unanswered(question);
    }
};

// Here n is the length of this one answer, not of the remote file: the 512-byte check of a
// 10000-byte file passes 512 and names the total only in the range. Without a range there is no
// Content-Range header at all.
std::map<std::string, std::string> Length(size_t n, const char* range = nullptr) {
    std::map<std::string, std::string> headers{{"Content-Length", std::to_string(n)}};
    if (range) headers["Content-Range"] = range;
    return headers;
}

std::string Remote() {
    std::string bytes(10000, '\0');
    // The values repeat every 241 bytes, which does not divide 4096: byte 0 is 0 while byte 4096
    // is 228. A body written at the wrong offset therefore changes the file.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 241);
    return bytes;
}

struct Outcome {
    std::string file;  // the local file afterwards
    std::string log;
    std::vector<std::string> sent;
};

// One HTML-log worker with resume on, an existing local file and the scripted answers.
Outcome RunScript(const std::string& local, std::deque<Answer> answers) {
    testing_support::TempDir folder;
    testing_support::WriteFile(folder.path() / "a.bin", local);
    Script script(std::move(answers));
    ScriptedSession session(&script);
    QuietOwner owner;
    CDownloadRun run;
    run.save_folder = folder.str() + "/";
    run.retry_count = 1;
    run.AddJob("http://peer.test/a.bin");
    engine::WorkerSettings settings;
    settings.html_log = true;
    // The fixed line that opens each recorded header block; a Range line, if there is one, follows
    // it.
    settings.extra_header = "User-Agent: Rakuda Ver1.06\r\n";
    settings.resume_in_effect = [] { return true; };
    // Zero delays let the worker send its first request at once.
    settings.start_delay_base = settings.start_delay_step = std::chrono::milliseconds(0);
    CDownloadInfo info(0);
    info.owner = &owner;
    info.session = &session;
    engine::Worker(&info, &run, settings).Run();
    // The file is read into the outcome while the temporary folder still exists.
    return {testing_support::ReadFile(folder.path() / "a.bin"), info.log_section, script.sent()};
}

// 5000 local bytes hold two whole 2048-byte blocks, so the offset is 4096. A plain request learns
// the size, a second fetches bytes 0-511 to compare with the local head, and the third fetches the
// remaining 10000 - 4096 = 5904 bytes. Local bytes 4096 to 4999 are thus fetched again.
TEST(ResumeNegotiation, ContinuesAtTheOffsetWithTheRangeLines) {
    std::string remote = Remote();
    Outcome r = RunScript(remote.substr(0, 5000),
                          {{200, Length(10000), ""},
                           {206, Length(512, "bytes 0-511/10000"), remote.substr(0, 512)},
                           {206, Length(5904, "bytes 4096-9999/10000"), remote.substr(4096)}});
    EXPECT_EQ(r.file, remote);
    EXPECT_EQ(r.sent,
              (std::vector<std::string>{"User-Agent: Rakuda Ver1.06\r\n",
                                        "User-Agent: Rakuda Ver1.06\r\nRange: bytes=0-511\r\n",
                                        "User-Agent: Rakuda Ver1.06\r\nRange: bytes=4096-\r\n"}));
    EXPECT_NE(r.log.find("(Use RESUME start 4096)"), std::string::npos) << r.log;
}

// The size and the check both pass here, and only the third answer is wrong. Its 10000 bytes put
// at offset 4096 would make a file of 14096, so the worker has to drop that answer and ask a
// fourth time.
TEST(ResumeNegotiation, ARangeAnsweredWithTheWholeFileIsNeverWrittenAtTheOffset) {
    std::string remote = Remote();
    const std::pair<int, const char*> range_answers[] = {
        {200, nullptr},               // the range ignored
        {206, "bytes 0-9999/10000"},  // a range that starts elsewhere
        {206, nullptr},               // no Content-Range at all
    };
    for (const auto& [status, content_range] : range_answers) {
        SCOPED_TRACE(status);
        Outcome r = RunScript(remote.substr(0, 5000),
                              {{200, Length(10000), ""},
                               {206, Length(512, "bytes 0-511/10000"), remote.substr(0, 512)},
                               {status, Length(10000, content_range), remote},
                               {200, Length(10000), remote}});
        EXPECT_EQ(r.file, remote);
        ASSERT_EQ(r.sent.size(), 4u);
        EXPECT_EQ(r.sent[3], "User-Agent: Rakuda Ver1.06\r\n");  // afresh, without a range
        EXPECT_NE(r.log.find("<td>(リジューム不可 サーバー未サポート)<br><a href=\"a.bin\">"),
                  std::string::npos)
            << r.log;
        EXPECT_EQ(r.log.find("Use RESUME"), std::string::npos);
    }
}

// The first answer's length of 3000 is below the offset of 4096, which settles it: two requests
// are enough, and the file ends at 3000 bytes with no tail of the longer local one.
TEST(ResumeNegotiation, ARemoteFileShorterThanTheOffsetStartsAfresh) {
    std::string remote = Remote().substr(0, 3000);
    Outcome r =
        RunScript(Remote().substr(0, 5000), {{200, Length(3000), ""}, {200, Length(3000), remote}});
    EXPECT_EQ(r.file, remote);
    EXPECT_EQ(r.sent.size(), 2u);
    EXPECT_NE(r.log.find("(リジューム不可 内容不一致)<br>"), std::string::npos) << r.log;
}

// A failed check is an error of the job, not a reason to start afresh: all 5000 local bytes stay,
// and the log names the 404.
TEST(ResumeNegotiation, AnErrorOnTheCheckLeavesTheLocalFileAlone) {
    std::string local = Remote().substr(0, 5000);
    Outcome r = RunScript(local, {{200, Length(10000), ""}, {404, Length(0), ""}});
    EXPECT_EQ(r.file, local);
    EXPECT_NE(r.log.find("エラー CODE=404"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("途中でエラーが起きました"), std::string::npos) << r.log;
}

}  // namespace

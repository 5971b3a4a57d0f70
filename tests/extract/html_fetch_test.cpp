// The HTML fetch worker against local files and the local peers: result codes and texts,
// busy retries, the one password question, bodies without a length, stop and abandonment.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/session.h"
#include "engine/status_text.h"
#include "extract/html_fetch.h"
#include "tests/support/peers.h"

using engine::PasswordQuestion;
using engine::Prompter;
using engine::StatusText;
using extract::CHtmlDownInfo;
using extract::FetchResult;
using extract::FetchStatusText;
using extract::HtmlFetchQueue;
using extract::kAnalyzeDone;

namespace {

using testing_support::WriteFile;

// Fetches pages through CHtmlDownInfo and checks the result code, error text and stored document
// of each job. A test starts the job, whose worker reports through the queue, and then pumps that
// queue on its own thread; the pump answers password questions through the prompter and hands over
// the completion message. The sessions are a real one, one that wraps it to signal exact moments,
// or one without a network that throws on demand. Sessions, queue and prompter are passed by
// reference or pointer, so they have to outlive the fetch that uses them.
class AnsweringPrompter : public Prompter {
public:
    int MessageBox(const std::string&, unsigned) override { return engine::msgbox::kIdOk; }
    // Records the resource before deciding, so refused questions are counted too. On cancel the
    // user and password in the question stay as they were.
    int AskPassword(PasswordQuestion& q) override {
        resources.push_back(q.resource);
        if (!answer) return engine::msgbox::kIdCancel;
        q.user = user;
        q.password = password;
        return engine::msgbox::kIdOk;
    }
    bool answer = true;
    std::string user, password;
    std::vector<std::string> resources;
};

// Forwards to the real session; reports when a second body chunk is asked for and when a
// connection ends,
// so a test can act at exactly those points.
class ObservedSession : public engine::inet::Session {
public:
    // Keeps only a reference, so the real session has to be declared first and live longer.
    explicit ObservedSession(engine::inet::Session& real) : real_(real) {}
    bool Http11Capable() const override { return real_.Http11Capable(); }
    const std::string& agent() const override { return real_.agent(); }
    std::unique_ptr<engine::inet::HttpConnection> ConnectHttp(
        engine::inet::Service service, std::string_view host, uint16_t port, std::string_view user,
        std::string_view password, const platform::Event* cancel, platform::Error* error) override {
        auto c = real_.ConnectHttp(service, host, port, user, password, cancel, error);
        // A failed connect is passed on as null with the real error. No wrapper exists then, so
        // connection_closed is not signalled.
        return c ? std::make_unique<Connection>(std::move(c), *this) : nullptr;
    }
    std::unique_ptr<engine::inet::FtpConnection> ConnectFtp(std::string_view host, uint16_t port,
                                                            const platform::Event* cancel,
                                                            platform::Error* error) override {
        return real_.ConnectFtp(host, port, cancel, error);
    }
    // A promise can be set only once, and a second set_value throws. One ObservedSession therefore
    // serves one fetch with one connection and one body.
    std::promise<void> body_read;  // the first chunk has been read
    std::promise<void> connection_closed;

private:
    class Request : public engine::inet::HttpRequest {
    public:
        Request(std::unique_ptr<engine::inet::HttpRequest> r, ObservedSession& s)
            : r_(std::move(r)), s_(s) {}
        int64_t Read(char* buffer, size_t size, platform::Error* error) override {
            // The second call shows that the caller has finished with the first chunk. The signal
            // goes out before the call is forwarded, because the real read may block on a stalled
            // server. Testing for exactly 2 keeps later reads from setting the promise again.
            if (++reads_ == 2) s_.body_read.set_value();
            return r_->Read(buffer, size, error);
        }
        void Abort() override { r_->Abort(); }
        void AddHeaders(std::string_view lines, bool add_if_new) override {
            r_->AddHeaders(lines, add_if_new);
        }
        bool Send(platform::Error* error) override { return r_->Send(error); }
        int StatusCode() const override { return r_->StatusCode(); }
        std::optional<std::string> Header(std::string_view name) const override {
            return r_->Header(name);
        }
        std::vector<std::string> SentHeaders() const override { return r_->SentHeaders(); }

    private:
        std::unique_ptr<engine::inet::HttpRequest> r_;
        ObservedSession& s_;
        int reads_ = 0;
    };
    class Connection : public engine::inet::HttpConnection {
    public:
        Connection(std::unique_ptr<engine::inet::HttpConnection> c, ObservedSession& s)
            : c_(std::move(c)), s_(s) {}
        // The destructor body runs before the members are destroyed, so the signal comes just
        // before the real connection goes away. The ObservedSession must still exist at this
        // point.
        ~Connection() override { s_.connection_closed.set_value(); }
        std::unique_ptr<engine::inet::HttpRequest> OpenRequest(std::string_view verb,
                                                               std::string_view object,
                                                               uint32_t flags,
                                                               std::string_view version) override {
            // Each request gets a wrapper with its own read counter, so the count starts again at
            // zero for another request on this connection.
            return std::make_unique<Request>(c_->OpenRequest(verb, object, flags, version), s_);
        }

    private:
        std::unique_ptr<engine::inet::HttpConnection> c_;
        ObservedSession& s_;
    };
    engine::inet::Session& real_;
};

// A session without a network that throws at one point of a fetch; its request answers
// `status` and an empty body.
class ThrowingSession : public engine::inet::Session {
public:
    // Nowhere is not passed to RaiseAt by any method, so with it the session runs through without
    // throwing and only the status matters.
    enum class At { Nowhere, Connect, Send, Read };
    ThrowingSession(At at, std::function<void()> raise, int status = 200)
        : at_(at), raise_(std::move(raise)), status_(status) {}
    bool Http11Capable() const override { return true; }
    const std::string& agent() const override { return engine::inet::AgentString(); }
    // Ignores host, port and credentials. Either the raise function throws here, before a
    // connection exists, or the caller gets one that touches no network.
    std::unique_ptr<engine::inet::HttpConnection> ConnectHttp(engine::inet::Service,
                                                              std::string_view, uint16_t,
                                                              std::string_view, std::string_view,
                                                              const platform::Event*,
                                                              platform::Error*) override {
        RaiseAt(At::Connect);
        return std::make_unique<Connection>(*this);
    }
    std::unique_ptr<engine::inet::FtpConnection> ConnectFtp(std::string_view, uint16_t,
                                                            const platform::Event*,
                                                            platform::Error*) override {
        return nullptr;
    }

private:
    // The raise function runs on the thread that makes the session call, so its exception passes
    // through the fetch code just as one from a real session would. If it returns normally, the
    // call goes on.
    void RaiseAt(At at) const {
        if (at == at_) raise_();
    }
    class Request : public engine::inet::HttpRequest {
    public:
        explicit Request(const ThrowingSession& s) : s_(s) {}
        int64_t Read(char*, size_t, platform::Error*) override {
            s_.RaiseAt(At::Read);
            // Zero bytes on the first read means the end of the body, so the fetch loop finishes
            // at once.
            return 0;
        }
        void Abort() override {}
        void AddHeaders(std::string_view, bool) override {}
        bool Send(platform::Error*) override {
            s_.RaiseAt(At::Send);
            return true;
        }
        int StatusCode() const override { return s_.status_; }
        // No header is present for any name, so a 401 from this session carries no realm for the
        // password question.
        std::optional<std::string> Header(std::string_view) const override { return {}; }
        std::vector<std::string> SentHeaders() const override { return {}; }

    private:
        const ThrowingSession& s_;
    };
    class Connection : public engine::inet::HttpConnection {
    public:
        explicit Connection(const ThrowingSession& s) : s_(s) {}
        std::unique_ptr<engine::inet::HttpRequest> OpenRequest(std::string_view, std::string_view,
                                                               uint32_t,
                                                               std::string_view) override {
            return std::make_unique<Request>(s_);
        }

    private:
        const ThrowingSession& s_;
    };
    At at_;
    std::function<void()> raise_;
    int status_;
};

// The plain queue, with an owner's calls that can be made to throw.
class ThrowingQueue : public HtmlFetchQueue {
public:
    // Throws before forwarding, so no completion message reaches the queue and nobody waiting for
    // one would be woken.
    void Post(unsigned message, FetchResult result, CHtmlDownInfo* job) override {
        if (post_throws) throw std::bad_alloc();
        HtmlFetchQueue::Post(message, result, job);
    }
    // Stands for an owner that cannot show the question. The exception text "no window" is
    // expected to turn up in the job's error text.
    int AskPassword(PasswordQuestion& question, const platform::Event& stop) override {
        if (ask_throws) throw std::runtime_error("no window");
        return HtmlFetchQueue::AskPassword(question, stop);
    }
    // Plain bools without a lock: set them before StartFetch, not while a worker may be reading
    // them. gtest builds a new fixture for each test, so a flag set in one test does not leak into
    // another.
    bool post_throws = false, ask_throws = false;
};

class HtmlFetch : public ::testing::Test {
protected:
    // On failure this records the platform's error detail and still returns the null session; the
    // test is not aborted here.
    std::unique_ptr<engine::inet::Session> NewSession() {
        platform::Error error;
        auto session =
            engine::inet::OpenCurlSession(engine::inet::AgentString(), {}, nullptr, &error);
        EXPECT_TRUE(session) << error.detail;
        return session;
    }

    // Fetches the job's page and waits for its completion message (answering questions).
    FetchResult FetchAndWait(CHtmlDownInfo& job, engine::inet::Session* session) {
        // The session may be null for local files and for URLs that are turned down before a
        // connection is needed.
        job.StartFetch(&queue, session);
        return WaitForCompletion(&job);
    }

    FetchResult WaitForCompletion(CHtmlDownInfo* job) {
        FetchResult result = FetchResult::Ok;  // set by the completion message
        bool done = false;
        while (!done) {
            queue.DispatchOne(
                prompter,
                [&](FetchResult r, CHtmlDownInfo* j) {
                    EXPECT_EQ(j, job);
                    result = r;
                    done = true;
                },
                std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(job->fetching());
        return result;
    }

    testing_support::TempDir root;
    ThrowingQueue queue;
    AnsweringPrompter prompter;
};

TEST_F(HtmlFetch, LocalFiles) {
    WriteFile(root.path() / "page.html", "<a href=写真.jpg>写真</a>");
    WriteFile(root.path() / "euc page.html", "<a href=a.jpg>\xBC\xCC\xBF\xBF</a>");
    struct Case {
        std::string url;
        FetchResult result;
        std::string error, text;
        bool utf8;
    } cases[] = {
        {"file://" + root.str() + "/page.html", FetchResult::Ok, "", "<a href=写真.jpg>写真</a>",
         true},
        {"file://" + root.str() + "/euc%20page.html", FetchResult::Ok, "",
         "<a href=a.jpg>\x8E\xCA\x90\x5E</a>", false},
        {"file://" + root.str() + "/missing.html", FetchResult::FileFailed,
         "ファイルまたはフォルダがありません (No such file or directory)", "", false},
        {"file://" + root.str(), FetchResult::FileFailed, "フォルダです (Is a directory)", "",
         false},
    };
    for (const Case& c : cases) {
        CHtmlDownInfo job;
        job.page_url = c.url;
        EXPECT_EQ(FetchAndWait(job, nullptr), c.result) << c.url;
        EXPECT_EQ(job.result_code, c.result);
        EXPECT_EQ(job.error_text, c.error) << c.url;
        EXPECT_EQ(job.document_text(), c.text) << c.url;
        EXPECT_EQ(job.document_is_utf8(), c.utf8) << c.url;
    }
}

TEST_F(HtmlFetch, UrlsThatAreNoHttpPage) {
    struct Case {
        const char* url;
        FetchResult result;
        const char* error;
    } cases[] = {
        {"ftp://127.0.0.1/index.html", FetchResult::NotHttp,
         "指定されたURLはHTTPサービスではありません"},
        {"gopher://host/", FetchResult::NotHttp, "指定されたURLはHTTPサービスではありません"},
        {"not a url", FetchResult::NotHttp, "指定されたURLはHTTPサービスではありません"},
        {"http:///index.html", FetchResult::BadUrl, "指定されたURLが異常です"},
    };
    for (const Case& c : cases) {
        CHtmlDownInfo job;
        job.page_url = c.url;
        EXPECT_EQ(FetchAndWait(job, nullptr), c.result) << c.url;
        EXPECT_EQ(job.error_text, c.error) << c.url;
    }
}

TEST_F(HtmlFetch, PageFromNginxIsAnalysedAsUtf8) {
    WriteFile(root.path() / "d" / "index.html",
              "<html><body>あ<a href=\"pic.jpg\">写真</a><a href=../up.jpg>上</a></body></html>");
    testing_support::NginxPeer web(root.path());
    auto session = NewSession();
    CHtmlDownInfo job;
    job.page_url = web.http_url() + "/d/index.html";
    job.type_extensions[0] = ".jpg;.jpeg";
    job.type_flags[0] = 1;
    ASSERT_EQ(FetchAndWait(job, session.get()), FetchResult::Ok) << job.error_text;
    EXPECT_TRUE(job.document_is_utf8());
    ASSERT_EQ(job.AnalyzeHtml(prompter), kAnalyzeDone);
    ASSERT_EQ(job.found_files.size(), 2u);
    EXPECT_EQ(job.found_files[0].url, web.http_url() + "/d/pic.jpg");
    EXPECT_EQ(job.found_files[0].note, "写真");
    EXPECT_EQ(job.found_files[1].url, web.http_url() + "/up.jpg");

    CHtmlDownInfo missing;
    missing.page_url = web.http_url() + "/nothing.html";
    EXPECT_EQ(FetchAndWait(missing, session.get()), FetchResult::Status);
    EXPECT_EQ(missing.error_text, "HTTPエラー: 要求された URL が見つかりません。");
    EXPECT_TRUE(missing.document_text().empty());
}

TEST_F(HtmlFetch, RefusedConnectionIsAnHttpError) {
    auto session = NewSession();
    CHtmlDownInfo job;
    job.page_url = "http://127.0.0.1:" + std::to_string(testing_support::UnusedPort()) + "/p.html";
    // The connection is made with the request, as the platform's HTTP connections do.
    EXPECT_EQ(FetchAndWait(job, session.get()), FetchResult::RequestFailed);
    EXPECT_EQ(job.error_text.rfind("HTTPエラー: ", 0), 0u) << job.error_text;
    EXPECT_GT(job.error_text.size(), std::string("HTTPエラー: ").size());
    EXPECT_TRUE(job.document_text().empty());
}

TEST_F(HtmlFetch, BusyServerIsAskedRetryCountTimesMore) {
    WriteFile(root.path() / "p.html", "<p>ok</p>");
    testing_support::FaultPeer fault(root.path());
    auto session = NewSession();
    struct Case {
        int busy, retry_count;
        FetchResult result;
        size_t requests;
    } cases[] = {
        {10, 3, FetchResult::Status, 4},
        {3, 3, FetchResult::Ok, 4},
        {1, 0, FetchResult::Status, 1},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        CHtmlDownInfo job;
        job.page_url =
            fault.url() + "/busy=" + std::to_string(c.busy) + "/p.html?" + std::to_string(before);
        job.retry_count = c.retry_count;
        EXPECT_EQ(FetchAndWait(job, session.get()), c.result) << c.busy << job.error_text;
        const size_t requests = fault.Requests().size();
        EXPECT_EQ(requests - before, c.requests) << c.busy;
        before = requests;
        if (c.result == FetchResult::Status) {
            EXPECT_EQ(job.error_text, "HTTPエラー: サーバー容量の限界です。");
        } else {
            EXPECT_EQ(job.document_text(), "<p>ok</p>");
        }
    }
}

TEST_F(HtmlFetch, PasswordIsAskedOnce) {
    WriteFile(root.path() / "p.html", "<p>secret</p>");
    testing_support::FaultPeer fault(root.path());
    auto session = NewSession();
    struct Case {
        const char* path;
        bool answer;
        const char* user;
        const char* password;
        FetchResult result;
        const char* resource;  // what the question names
    } cases[] = {
        {"/auth=user:pw/p.html", true, "user", "pw", FetchResult::Ok, "Rakuda peer (127.0.0.1)"},
        {"/auth=user:pw/p.html", true, "user", "wrong", FetchResult::Status,
         "Rakuda peer (127.0.0.1)"},
        {"/auth=user:pw/p.html", false, "", "", FetchResult::Status, "Rakuda peer (127.0.0.1)"},
        {"/status=401/p.html", false, "", "", FetchResult::Status, "127.0.0.1"},  // no realm
    };
    for (const Case& c : cases) {
        prompter.answer = c.answer;
        prompter.user = c.user;
        prompter.password = c.password;
        prompter.resources.clear();
        CHtmlDownInfo job;
        job.page_url = fault.url() + c.path;
        EXPECT_EQ(FetchAndWait(job, session.get()), c.result) << c.path << " " << c.password;
        EXPECT_EQ(prompter.resources, std::vector<std::string>{c.resource}) << c.path;
        if (c.result == FetchResult::Ok) {
            EXPECT_EQ(job.document_text(), "<p>secret</p>");
            EXPECT_EQ(job.user_name, "user");
            EXPECT_EQ(job.password, "pw");
        } else {
            EXPECT_EQ(job.error_text,
                      std::string("HTTPエラー: CODE=401 [") + StatusText(401) + "]");
        }
    }
}

TEST_F(HtmlFetch, CredentialsAreReusedByTheNextFetch) {
    WriteFile(root.path() / "p.html", "<p>secret</p>");
    testing_support::FaultPeer fault(root.path());
    auto session = NewSession();
    prompter.user = "user";
    prompter.password = "pw";
    CHtmlDownInfo job;
    job.page_url = fault.url() + "/auth=user:pw/p.html";
    ASSERT_EQ(FetchAndWait(job, session.get()), FetchResult::Ok);
    prompter.resources.clear();
    ASSERT_EQ(FetchAndWait(job, session.get()), FetchResult::Ok);
    EXPECT_TRUE(prompter.resources.empty());
}

TEST_F(HtmlFetch, BodyWithoutLengthIsReadToItsEnd) {
    std::string page = "<html>";
    for (int i = 0; i < 3000; ++i) page += "<a href=" + std::to_string(i) + ".jpg>x</a>\n";
    page += "</html>";
    WriteFile(root.path() / "big.html", page);
    testing_support::FaultPeer fault(root.path());
    auto session = NewSession();
    CHtmlDownInfo job;
    job.page_url = fault.url() + "/nolength/big.html";
    ASSERT_EQ(FetchAndWait(job, session.get()), FetchResult::Ok) << job.error_text;
    EXPECT_EQ(job.document_text(), page);
}

TEST_F(HtmlFetch, StopDuringTheBodyKeepsThePartialText) {
    const std::string page = "<html><a href=a.jpg>a</a>" + std::string(5000, 'x') + "</html>";
    WriteFile(root.path() / "slow.html", page);
    testing_support::FaultPeer fault(root.path());
    auto real = NewSession();
    ObservedSession session(*real);
    CHtmlDownInfo job;
    job.page_url = fault.url() + "/stall=3000/slow.html";  // one whole chunk, then nothing
    job.StartFetch(&queue, &session);
    session.body_read.get_future().wait();
    job.StopFetch();
    EXPECT_FALSE(job.fetching());
    EXPECT_EQ(WaitForCompletion(&job), FetchResult::Stopped);
    EXPECT_EQ(job.result_code, FetchResult::Stopped);
    EXPECT_EQ(job.document_text(), page.substr(0, 2048));
}

TEST_F(HtmlFetch, AbandonedWorkerNeverTouchesItsJob) {
    WriteFile(root.path() / "slow.html", std::string(5000, 'x'));
    WriteFile(root.path() / "p.html", "<p>ok</p>");
    testing_support::FaultPeer fault(root.path());
    auto real = NewSession();
    ObservedSession session(*real);
    auto doomed = std::make_unique<CHtmlDownInfo>();
    doomed->page_url = fault.url() + "/stall=3000/slow.html";
    doomed->StartFetch(&queue, &session);
    session.body_read.get_future().wait();
    doomed.reset();  // gives up on the worker while it waits for the body
    session.connection_closed.get_future().wait();

    CHtmlDownInfo next;
    next.page_url = fault.url() + "/p.html";
    EXPECT_EQ(FetchAndWait(next, real.get()), FetchResult::Ok);  // only next's message arrives
}

// An exception on the worker thread would end the whole program: it ends the job instead,
// as a failed fetch with its message.
TEST_F(HtmlFetch, WhatTheFetchThrowsEndsTheJobAsAnError) {
    using At = ThrowingSession::At;
    const std::string http_error = "HTTPエラー: 内部エラーのため読み込みを中止しました";
    struct Case {
        At at;
        std::function<void()> raise;
        int status;
        bool ask_throws;
        FetchResult result;
        std::string error;
    } cases[] = {
        {At::Connect, [] { throw std::bad_alloc(); }, 200, false, FetchResult::NoMemory,
         "バッファー用メモリを確保できませんでした"},
        {At::Send, [] { std::string().reserve(SIZE_MAX); }, 200, false, FetchResult::NoMemory,
         "バッファー用メモリを確保できませんでした"},
        {At::Read, [] { (void)std::string("ab").at(5); }, 200, false, FetchResult::RequestFailed,
         http_error + " ["},
        {At::Read, [] { throw 7; }, 200, false, FetchResult::RequestFailed, http_error},
        {At::Nowhere, [] {}, 401, true, FetchResult::RequestFailed, http_error + " [no window]"},
    };
    for (const Case& c : cases) {
        ThrowingSession session(c.at, c.raise, c.status);
        queue.ask_throws = c.ask_throws;
        CHtmlDownInfo job;
        job.page_url = "http://127.0.0.1:9/p.html";
        EXPECT_EQ(FetchAndWait(job, &session), c.result) << c.error;
        EXPECT_EQ(job.result_code, c.result);
        EXPECT_EQ(job.error_text.substr(0, c.error.size()), c.error);
        EXPECT_TRUE(job.document_text().empty());
    }
}

TEST_F(HtmlFetch, AnOwnerThatCannotQueueTheMessageDoesNotEndTheProgram) {
    WriteFile(root.path() / "p.html", "<p>ok</p>");
    queue.post_throws = true;
    CHtmlDownInfo job;
    job.page_url = "file://" + root.str() + "/p.html";
    job.StartFetch(&queue, nullptr);
    for (int i = 0; i < 500 && job.fetching(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(job.fetching());
    EXPECT_EQ(job.result_code, FetchResult::Ok);
    EXPECT_EQ(job.document_text(), "<p>ok</p>");
}

// 400, 405 and 500 have sentences of their own. Other codes, such as 403, show the number with the
// general status text. The number is padded to three places, so 99 appears as "CODE= 99", and a
// code without any text gets a fixed phrase.
TEST(FetchStatusText, Table) {
    EXPECT_EQ(FetchStatusText(400), "HTTPエラー: 不適切な要求です。");
    EXPECT_EQ(FetchStatusText(405), "HTTPエラー: サーバーは要求された方式をサポートしていません。");
    EXPECT_EQ(FetchStatusText(500), "HTTPエラー: 原因不明のサーバー エラー。");
    EXPECT_EQ(FetchStatusText(403), std::string("HTTPエラー: CODE=403 [") + StatusText(403) + "]");
    EXPECT_EQ(FetchStatusText(99), "HTTPエラー: CODE= 99 [No status code.]");
}

}  // namespace

// The Internet layer against real servers on loopback: nginx, the scripted fault server and
// an FTP server.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "engine/internet.h"
#include "engine/session.h"
#include "platform/sync.h"
#include "settings/settings.h"
#include "tests/support/peers.h"
#include "tests/support/test_support.h"

using settings::AppSettings;

namespace {

using namespace testing_support;
using engine::inet::Service;

// The expected read sizes in these tests are derived from this block size.
constexpr size_t kBlock = 2048;

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The factor alone repeats every 256 bytes, so i / 251 shifts the sequence: byte 0 is 0, while
    // byte 2048 is 8. A body that is off by a block thus differs from the expected one. The whole
    // pattern repeats after 251 * 256 = 64256 bytes.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

std::unique_ptr<engine::inet::Session> NewSession(
    engine::inet::SessionOptions options = engine::inet::SessionOptionsFrom(AppSettings())) {
    platform::Error error;
    auto session =
        engine::inet::OpenCurlSession(engine::inet::AgentString(), options, nullptr, &error);
    // A fatal assertion cannot be used in a function that returns a value, so after a failure the
    // caller receives a null session.
    EXPECT_TRUE(session) << error.detail;
    return session;
}

struct Body {
    std::string bytes;
    std::vector<int64_t> reads;  // what each Read answered, the last 0 or -1
    platform::Error error;
};

Body ReadAll(engine::inet::Transfer& transfer) {
    Body body;
    char buffer[kBlock];
    for (;;) {
        int64_t n = transfer.Read(buffer, sizeof buffer, &body.error);
        // Recorded before the test, so the closing 0 or -1 is part of the list. Bytes that came
        // before a failure stay in the body.
        body.reads.push_back(n);
        if (n <= 0) return body;
        body.bytes.append(buffer, n);
    }
}

// Reads of `size` bytes in 2048-byte blocks: full blocks, the rest, then the end.
std::vector<int64_t> ExpectedReads(size_t size) {
    // 5000 bytes give 2048, 2048, 904 and 0. An exact multiple has no short block, so 2048 gives
    // 2048 and 0, and an empty body gives just the 0.
    std::vector<int64_t> reads(size / kBlock, kBlock);
    if (size % kBlock) reads.push_back(size % kBlock);
    reads.push_back(0);
    return reads;
}

// A connection to the server of `url`; the URL's object goes to *object.
std::unique_ptr<engine::inet::HttpConnection> ConnectTo(engine::inet::Session& session,
                                                        const std::string& url,
                                                        std::string* object) {
    engine::inet::UrlParts parts;
    EXPECT_TRUE(engine::inet::CrackUrl(url, &parts)) << url;
    platform::Error error;
    // Connects without credentials and without a cancel event. The checks here are not fatal, so
    // callers test the returned pointer before using it.
    auto connection =
        session.ConnectHttp(parts.service, parts.host, parts.port, "", "", nullptr, &error);
    EXPECT_TRUE(connection) << error.detail;
    *object = parts.object;
    return connection;
}

// One GET of `object` on a connection of its own.
struct Get {
    // Declared before the request, so the request is destroyed first, while its connection still
    // exists.
    std::unique_ptr<engine::inet::HttpConnection> connection;
    std::unique_ptr<engine::inet::HttpRequest> request;
    bool sent = false;
    platform::Error error;
};

Get SendGet(engine::inet::Session& session, const std::string& url, uint32_t flags = 0,
            std::string_view user = "", std::string_view password = "",
            const platform::Event* cancel = nullptr) {
    engine::inet::UrlParts parts;
    EXPECT_TRUE(engine::inet::CrackUrl(url, &parts)) << url;
    Get get;
    get.connection = session.ConnectHttp(parts.service, parts.host, parts.port, user, password,
                                         cancel, &get.error);
    // request stays null on this path and sent stays false. Tests therefore check sent before they
    // touch the request.
    if (!get.connection) return get;
    // The caller's flags are added to reload and keep-connection; the secure flag follows from the
    // scheme, so an https URL needs nothing extra from the caller.
    get.request = get.connection->OpenRequest(
        "GET", parts.object,
        flags | engine::inet::kFlagReload | engine::inet::kFlagKeepConnection |
            (parts.service == Service::Https ? uint32_t{engine::inet::kFlagSecure} : 0u));
    get.request->AddHeaders(engine::inet::ExtraHeaderLine(), true);
    get.sent = get.request->Send(&get.error);
    return get;
}

TEST(CrackUrl, SplitsServiceHostObjectAndPort) {
    // The rules in these rows: a missing port comes from the scheme, a missing object becomes "/",
    // the fragment and the user part are dropped, the query stays in the object, and the host
    // keeps its letter case and its IPv6 brackets. An empty host still splits, so callers have to
    // reject it themselves if they need one.
    struct Case {
        const char* url;
        Service service;
        const char* host;
        const char* object;
        uint16_t port;
    } cases[] = {
        {"http://host.example.jp", Service::Http, "host.example.jp", "/", 80},
        {"http://host.example.jp/", Service::Http, "host.example.jp", "/", 80},
        {"https://h/a/b.zip", Service::Https, "h", "/a/b.zip", 443},
        {"ftp://h/pub/x.lzh", Service::Ftp, "h", "/pub/x.lzh", 21},
        {"ftp://h:2121/x", Service::Ftp, "h", "/x", 2121},
        {"http://h:8080/x.cgi?f=a.zip#top", Service::Http, "h", "/x.cgi?f=a.zip", 8080},
        {"http://user:secret@h/p", Service::Http, "h", "/p", 80},
        {"HTTP://H/A", Service::Http, "H", "/A", 80},
        {"http://[::1]:81/x", Service::Http, "[::1]", "/x", 81},
        {"gopher://h/x", Service::Other, "h", "/x", 70},
        {"file:///etc/hosts", Service::File, "", "/etc/hosts", 0},
        {"http:///x", Service::Http, "", "/x", 80},
        {"http://:8080/x", Service::Http, "", "/x", 80},
        {"https://", Service::Https, "", "/", 443},
    };
    for (const Case& c : cases) {
        engine::inet::UrlParts parts;
        ASSERT_TRUE(engine::inet::CrackUrl(c.url, &parts)) << c.url;
        EXPECT_EQ(parts.service, c.service) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.object, c.object) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
    }
    // 99999 does not fit the 16-bit port, so the URL is refused instead of being cut down to a
    // smaller number.
    for (const char* bad : {"", "not a url", "mailto:a@b.jp", "http://h:99999/"}) {
        engine::inet::UrlParts parts;
        EXPECT_FALSE(engine::inet::CrackUrl(bad, &parts)) << bad;
    }
}

class HttpTest : public ::testing::Test {
protected:
    // As a base class member it is built before the servers and sessions of derived fixtures and
    // removed after them, so a server never outlives its folder.
    TempDir root_;
};

// The fault server on root_ and a session.
class FaultTest : public HttpTest {
protected:
    FaultPeer fault_{root_.path()};
    // Declared after the server, so the session closes before the server stops.
    std::unique_ptr<engine::inet::Session> session_ = NewSession();
};

TEST_F(HttpTest, BodyComesInFullBlocksOf2048BytesUntilTheEnd) {
    NginxPeer web(root_.path());
    auto session = NewSession();
    // The sizes lie around one block, plus a large one: 3 MiB + 5 is 1536 full blocks and a last
    // read of 5 bytes.
    for (size_t size :
         {size_t{0}, size_t{1}, size_t{2047}, size_t{2048}, size_t{2049}, size_t{3 << 20} + 5}) {
        std::string name = "f" + std::to_string(size) + ".bin";
        WriteFile(root_.path() / name, Pattern(size));
        Get get = SendGet(*session, web.http_url() + "/" + name);
        ASSERT_TRUE(get.sent) << get.error.detail;
        EXPECT_EQ(get.request->StatusCode(), 200);
        // Asked for in lower case here and as Content-Length in other tests: the lookup ignores
        // letter case.
        EXPECT_EQ(get.request->Header("content-length"), std::to_string(size));
        Body body = ReadAll(*get.request);
        EXPECT_EQ(body.reads, ExpectedReads(size)) << size;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies on a mismatch.
        EXPECT_TRUE(body.bytes == Pattern(size)) << size;
    }
}

TEST_F(FaultTest, AnswerWithoutLengthIsReadUntilTheServerCloses) {
    WriteFile(root_.path() / "a.bin", Pattern(5000));
    Get get = SendGet(*session_, fault_.url() + "/nolength/a.bin");
    ASSERT_TRUE(get.sent) << get.error.detail;
    EXPECT_FALSE(get.request->Header("Content-Length"));
    Body body = ReadAll(*get.request);
    // Without a length the close is the normal end of the body, so the last read gives 0 and not
    // -1.
    EXPECT_EQ(body.reads, ExpectedReads(5000));
    EXPECT_TRUE(body.bytes == Pattern(5000));
}

TEST_F(FaultTest, StatusAndHeadersAreReadableBeforeTheBodyArrives) {
    WriteFile(root_.path() / "a.bin", Pattern(10000));
    // The server sends the headers and 100 bytes, then nothing: Send must not wait for more.
    Get get = SendGet(*session_, fault_.url() + "/stall=100/a.bin");
    ASSERT_TRUE(get.sent) << get.error.detail;
    EXPECT_EQ(get.request->StatusCode(), 200);
    EXPECT_EQ(get.request->Header("Content-Length"), "10000");
    // Exactly as large as what the server sends. A read for more could wait on the stalled
    // connection.
    char buffer[100];
    EXPECT_EQ(get.request->Read(buffer, sizeof buffer, &get.error), 100);
    EXPECT_EQ(std::string(buffer, 100), Pattern(100));
}

TEST_F(FaultTest, AbortOrCancelEndsAStalledReadAtOnce) {
    WriteFile(root_.path() / "a.bin", Pattern(10000));
    for (bool by_cancel_event : {false, true}) {
        // A manual event stays set once signalled, so the stop cannot be missed by a read that
        // begins later. Each pass makes its own, since a set event would end the next transfer
        // before it starts.
        platform::Event cancel(platform::Event::Reset::Manual, false);
        Get get = SendGet(*session_, fault_.url() + "/stall=10/a.bin", 0, "", "", &cancel);
        ASSERT_TRUE(get.sent) << get.error.detail;
        // Declared after get and cancel, so on an early exit the future's destructor waits for the
        // thread while both still exist.
        auto reading = std::async(std::launch::async, [&] {
            char buffer[kBlock];
            platform::Error error;
            int64_t n = get.request->Read(buffer, sizeof buffer, &error);
            // The first Read may hand over the 10 bytes that came or wait for a full block. Both
            // are allowed: after a short read the second one stalls, so the stop is met either
            // way.
            if (n == 10) n = get.request->Read(buffer, sizeof buffer, &error);
            return std::make_pair(n, error);
        });
        // Once the server holds the line, nothing but the stop can end the read.
        ASSERT_TRUE(fault_.WaitForStall());
        if (by_cancel_event)
            cancel.Set();
        else
            get.request->Abort();
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        auto [n, error] = reading.get();
        EXPECT_EQ(n, -1);
        EXPECT_FALSE(error.detail.empty());
        // Both ways of stopping give the same code, which lets callers tell a stop from a network
        // failure.
        EXPECT_EQ(error.code, platform::ErrorCode::Cancelled);
    }
}

TEST_F(FaultTest, StalledBodyFailsAfterTheReceiveTimeout) {
    WriteFile(root_.path() / "a.bin", Pattern(10000));
    engine::inet::SessionOptions options = engine::inet::SessionOptionsFrom(AppSettings());
    // Changed in this session's options alone. The headers do arrive, so Send succeeds and the
    // timeout falls in the Read.
    options.send_timeout = options.receive_timeout = 1000;
    auto impatient = NewSession(options);
    Get get = SendGet(*impatient, fault_.url() + "/stall=0/a.bin");
    ASSERT_TRUE(get.sent) << get.error.detail;
    char buffer[kBlock];
    EXPECT_EQ(get.request->Read(buffer, sizeof buffer, &get.error), -1);
    // libcurl reports a transfer below its speed limit as "Operation too slow"; a failed connect
    // has other wording and would not match.
    EXPECT_NE(get.error.detail.find("slow"), std::string::npos) << get.error.detail;
}

TEST_F(FaultTest, OneConnectionCarriesTheRequestsOfAConnection) {
    WriteFile(root_.path() / "a.bin", Pattern(3000));
    std::string object;
    platform::Error error;
    auto connection = ConnectTo(*session_, fault_.url() + "/a.bin", &object);
    ASSERT_TRUE(connection);
    for (int i = 0; i < 2; ++i) {
        auto request = connection->OpenRequest(
            "GET", object, engine::inet::kFlagReload | engine::inet::kFlagKeepConnection);
        ASSERT_TRUE(request->Send(&error)) << error.detail;
        // The body is read to its end before the next request, and the request is destroyed with
        // each pass; both requests then travel over one socket.
        EXPECT_EQ(ReadAll(*request).bytes.size(), 3000u);
    }
    Get other = SendGet(*session_, fault_.url() + "/a.bin");
    ASSERT_TRUE(other.sent);
    auto requests = fault_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The client port identifies the TCP connection. The first connection is still held while the
    // third request runs, so its port cannot turn up again by chance.
    EXPECT_EQ(requests[0].client_port, requests[1].client_port);
    EXPECT_NE(requests[0].client_port, requests[2].client_port);
}

TEST_F(HttpTest, AbandonedRequestLeavesItsConnectionUsable) {
    WriteFile(root_.path() / "big.bin", Pattern(4 << 20));
    NginxPeer web(root_.path());
    auto session = NewSession();
    std::string object;
    platform::Error error;
    auto connection = ConnectTo(*session, web.http_url() + "/big.bin", &object);
    ASSERT_TRUE(connection);
    // Abandons the body once untouched and once after a block. Reading 0 bytes into an empty
    // buffer returns 0, which here does not mean the end of the body.
    for (size_t read_first : {size_t{0}, size_t{2048}}) {
        auto first = connection->OpenRequest("GET", object, engine::inet::kFlagKeepConnection);
        ASSERT_TRUE(first->Send(&error)) << error.detail;
        std::string head(read_first, '\0');
        EXPECT_EQ(first->Read(head.data(), head.size(), &error), int64_t(read_first));
        first.reset();  // its body is not read
        auto range = connection->OpenRequest("GET", object, engine::inet::kFlagKeepConnection);
        range->AddHeaders("Range: bytes=4194000-\r\n", true);
        ASSERT_TRUE(range->Send(&error)) << error.detail;
        EXPECT_EQ(range->StatusCode(), 206);
        // The file has 4194304 bytes, so the range from 4194000 is its last 304. Leftovers of the
        // abandoned body would show up here as wrong bytes.
        EXPECT_TRUE(ReadAll(*range).bytes == Pattern(4 << 20).substr(4194000));
    }
}

TEST_F(FaultTest, WireCarriesOneUserAgentAndTheRangeAsGiven) {
    WriteFile(root_.path() / "a.bin", Pattern(5000));
    struct Case {
        std::string extra;
        std::vector<std::string> ranges;
        int status;
    } cases[] = {
        {"", {}, 200},
        {"Range: bytes=0-511\r\n", {"bytes=0-511"}, 206},
        {"Range: bytes=4096-\r\n", {"bytes=4096-"}, 206},
    };
    std::string object;
    platform::Error error;
    auto connection = ConnectTo(*session_, fault_.url() + "/a.bin", &object);
    ASSERT_TRUE(connection);
    for (const Case& c : cases) {
        auto request = connection->OpenRequest(
            "GET", object, engine::inet::kFlagReload | engine::inet::kFlagKeepConnection);
        request->AddHeaders(engine::inet::ExtraHeaderLine() + c.extra, true);
        // The same connection serves all three cases in turn, so a Range of one request must not
        // stay behind for the next. An open range such as 4096- reaches the server without an end
        // being filled in.
        ASSERT_TRUE(request->Send(&error)) << error.detail;
        EXPECT_EQ(request->StatusCode(), c.status);
        RecordedRequest wire = fault_.Requests().back();
        EXPECT_EQ(wire.RequestLine(), "GET /a.bin HTTP/1.1");
        EXPECT_EQ(wire.Values("User-Agent"), std::vector<std::string>{"Rakuda Ver1.06"});
        EXPECT_EQ(wire.Values("Range"), c.ranges);
        EXPECT_TRUE(wire.Values("Accept").empty());  // no accepted types are named
        auto sent = request->SentHeaders();
        // The request's own record has one header per element, without the line end, and has to
        // agree with what the server saw.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "User-Agent: Rakuda Ver1.06"), 1);
    }
}

TEST_F(FaultTest, ConflictingContentLengthsFailTheRequest) {
    WriteFile(root_.path() / "a.bin", Pattern(100000));
    struct Case {
        std::string second;
        bool sent;
    } cases[] = {{"50000", false}, {"100000", true}, {"100000,100000", true}, {"100000,1", false}};
    // The second length is compared with the file's 100000. A repeated equal value is accepted,
    // also as a comma-separated list, while a single differing element such as the 1 in "100000,1"
    // fails the request. It fails in Send, before any body is read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        std::string object;
        platform::Error error;
        auto connection =
            ConnectTo(*session_, fault_.url() + "/second-length=" + c.second + "/a.bin", &object);
        ASSERT_TRUE(connection);
        auto request = connection->OpenRequest("GET", object, engine::inet::kFlagReload);
        EXPECT_EQ(request->Send(&error), c.sent);
        if (!c.sent) {
            EXPECT_EQ(error.detail, "サーバーの応答の Content-Length が矛盾しています");
            EXPECT_EQ(error.code, platform::ErrorCode::Format);
        }
    }
}

TEST_F(FaultTest, AddIfNewKeepsAHeaderThatIsThereAndPlainAddReplacesIt) {
    WriteFile(root_.path() / "a.bin", Pattern(10));
    std::string object;
    platform::Error error;
    auto connection = ConnectTo(*session_, fault_.url() + "/a.bin", &object);
    ASSERT_TRUE(connection);
    struct Case {
        bool add_if_new;
        const char* range;
        const char* agent;
    } cases[] = {{true, "bytes=0-", "Rakuda Ver1.06"}, {false, "bytes=5-", "Other/2"}};
    for (const Case& c : cases) {
        auto request = connection->OpenRequest("GET", object, engine::inet::kFlagKeepConnection);
        // There is no Range yet, so this call adds one in both cases.
        request->AddHeaders("Range: bytes=0-\r\n", false);
        // One call may carry several headers separated by CRLF, and the rule applies to each. With
        // true, the earlier "bytes=0-" and the session's own agent stay, so the agent counts as a
        // header that is there; with false, both are replaced.
        request->AddHeaders("User-Agent: Other/2\r\nRange: bytes=5-\r\n", c.add_if_new);
        ASSERT_TRUE(request->Send(&error)) << error.detail;
        RecordedRequest wire = fault_.Requests().back();
        EXPECT_EQ(wire.Values("Range"), std::vector<std::string>{c.range});
        EXPECT_EQ(wire.Values("User-Agent"), std::vector<std::string>{c.agent});
    }
}

TEST_F(FaultTest, CredentialsAnswerTheChallengeOfTheirRealm) {
    WriteFile(root_.path() / "a.bin", Pattern(700));
    struct Case {
        const char* user;
        const char* password;
        int status;
    } cases[] = {{"", "", 401}, {"user", "wrong", 401}, {"user", "pw", 200}};
    for (const Case& c : cases) {
        Get get = SendGet(*session_, fault_.url() + "/auth=user:pw/a.bin", 0, c.user, c.password);
        // A 401 is an answer like any other: Send succeeds and the status tells the refusal. The
        // challenge header stays readable for the caller.
        ASSERT_TRUE(get.sent) << get.error.detail;
        EXPECT_EQ(get.request->StatusCode(), c.status) << c.user << ":" << c.password;
        if (c.status == 401)
            EXPECT_EQ(get.request->Header("WWW-Authenticate"), "Basic realm=\"Rakuda peer\"");
        else
            EXPECT_TRUE(ReadAll(*get.request).bytes == Pattern(700));
        // The recorded lines must not show the credentials, even in the case where they were sent
        // and accepted.
        for (const std::string& line : get.request->SentHeaders())
            EXPECT_EQ(line.find("dXNlcjpw"), std::string::npos) << "credentials in " << line;
    }
}

TEST_F(FaultTest, RedirectionIsFollowedOrReportedAsTheFlagsSay) {
    WriteFile(root_.path() / "a.bin", Pattern(900));
    Get followed = SendGet(*session_, fault_.url() + "/redirect=302/a.bin");
    ASSERT_TRUE(followed.sent) << followed.error.detail;
    // When the redirection is followed, the status and body are those of the final answer; the 302
    // is not seen.
    EXPECT_EQ(followed.request->StatusCode(), 200);
    EXPECT_TRUE(ReadAll(*followed.request).bytes == Pattern(900));

    Get reported =
        SendGet(*session_, fault_.url() + "/redirect=301/a.bin", engine::inet::kFlagNoAutoRedirect);
    ASSERT_TRUE(reported.sent) << reported.error.detail;
    EXPECT_EQ(reported.request->StatusCode(), 301);
    // Reported as the server wrote it, relative and not joined with the URL, so a caller that
    // follows it by hand has to resolve it.
    EXPECT_EQ(reported.request->Header("Location"), "/a.bin");
}

TEST_F(FaultTest, EndlessRedirectionStopsAtThirtyFollowed) {
    Get get = SendGet(*session_, fault_.url() + "/redirect-loop/a.bin");
    EXPECT_FALSE(get.sent);
    EXPECT_NE(get.error.detail.find("30"), std::string::npos) << get.error.detail;
    // The first request plus 30 followed redirections make 31. The redirection in the last answer
    // is not followed, and Send fails.
    EXPECT_EQ(fault_.Requests().size(), 31u);
}

TEST_F(FaultTest, CredentialsAreNotSentToTheHostOfARedirection) {
    WriteFile(root_.path() / "a.bin", Pattern(10));
    // 127.0.0.1 asks for the credentials, then sends the client on to "localhost".
    Get get = SendGet(*session_, fault_.url() + "/auth=user:pw/redirect-host=localhost/a.bin", 0,
                      "user", "pw");
    ASSERT_TRUE(get.sent) << get.error.detail;
    int with_credentials = 0, at_other_host = 0;
    for (const RecordedRequest& r : fault_.Requests()) {
        // rfind with position 0 tests for a prefix. The colon is part of it because the server's
        // port follows the name in Host.
        bool other_host = r.Values("Host").at(0).rfind("localhost:", 0) == 0;
        bool authorized = !r.Values("Authorization").empty();
        at_other_host += other_host;
        with_credentials += authorized;
        EXPECT_FALSE(other_host && authorized) << r.raw;
    }
    // The first request goes out bare and is challenged, the second carries the credentials, and
    // the one to localhost is bare again. Both names reach the same server, so all of them are in
    // its record.
    EXPECT_EQ(with_credentials, 1);
    EXPECT_EQ(at_other_host, 1);
}

TEST_F(FaultTest, AProxyFromTheEnvironmentCarriesTheRequest) {
    // Set after the fixture opened its session, so the proxy has to be looked up later than that,
    // not fixed at the opening.
    ScopedEnv proxy("http_proxy", fault_.url());
    // Names under .invalid never resolve, so this request can succeed only through the proxy. A
    // proxy is sent the whole URL in the request line, as checked below.
    Get get = SendGet(*session_, "http://rakuda-proxy.invalid/a.bin");
    ASSERT_TRUE(get.sent) << get.error.detail;
    auto requests = fault_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(), "GET http://rakuda-proxy.invalid/a.bin HTTP/1.1");
}

TEST_F(FaultTest, DroppedConnectionDeliversWhatCameThenFails) {
    WriteFile(root_.path() / "a.bin", Pattern(10000));
    Get get = SendGet(*session_, fault_.url() + "/drop=3000/a.bin");
    ASSERT_TRUE(get.sent) << get.error.detail;
    Body body = ReadAll(*get.request);
    // 3000 bytes are 2048 and 952. What arrived is delivered first, and the failure comes with the
    // read after it, so a caller can keep the partial data.
    EXPECT_EQ(body.reads, (std::vector<int64_t>{2048, 952, -1}));
    EXPECT_TRUE(body.bytes == Pattern(3000));
    EXPECT_FALSE(body.error.detail.empty());
}

TEST_F(HttpTest, RefusedConnectionFailsTheRequestWithTheLibraryText) {
    engine::inet::SessionOptions options = engine::inet::SessionOptionsFrom(AppSettings());
    options.connect_retries = 3;
    // Refused attempts are repeated with a pause between them; the small value keeps the test
    // short.
    options.connect_backoff = 10;
    auto session = NewSession(options);
    Get get = SendGet(*session, "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/a.bin");
    // Opening an HTTP connection does not contact the server yet, so the refusal shows up in Send.
    ASSERT_TRUE(get.connection);
    EXPECT_FALSE(get.sent);
    // Without its first letter the word matches both "Connect" and "connect".
    EXPECT_NE(get.error.detail.find("onnect"), std::string::npos) << get.error.detail;
    EXPECT_EQ(get.error.code, platform::ErrorCode::Network);
    // The system field carries libcurl's own result code next to the general Network code.
    EXPECT_EQ(get.error.system, CURLE_COULDNT_CONNECT);
}

TEST_F(HttpTest, HttpsNeedsATrustedCertificate) {
    WriteFile(root_.path() / "a.bin", Pattern(4000));
    NginxPeer web(root_.path());
    engine::inet::SessionOptions options = engine::inet::SessionOptionsFrom(AppSettings());
    // Makes the server's certificate authority known to this session. The session with default
    // options below does not know it and must refuse the same server.
    options.ca_file = web.ca_file();
    auto trusting = NewSession(options);
    Get trusted = SendGet(*trusting, web.https_url() + "/a.bin");
    ASSERT_TRUE(trusted.sent) << trusted.error.detail;
    EXPECT_EQ(trusted.request->StatusCode(), 200);
    EXPECT_TRUE(ReadAll(*trusted.request).bytes == Pattern(4000));

    auto plain = NewSession();
    Get untrusted = SendGet(*plain, web.https_url() + "/a.bin");
    EXPECT_FALSE(untrusted.sent);
    EXPECT_NE(untrusted.error.detail.find("certificate"), std::string::npos)
        << untrusted.error.detail;
}

class FtpTest : public ::testing::Test {
protected:
    // Logs in through the fixture's session without a cancel event. The result is null after a
    // failure, which the tests check before use.
    std::unique_ptr<engine::inet::FtpConnection> Connect(const FtpPeer& ftp) {
        platform::Error error;
        auto connection = session_->ConnectFtp("127.0.0.1", ftp.port(), nullptr, &error);
        EXPECT_TRUE(connection) << error.detail;
        return connection;
    }
    TempDir root_;
    std::unique_ptr<engine::inet::Session> session_ = NewSession();
};

TEST_F(FtpTest, FileIsReadInBlocksFromTheStartOrTheOffset) {
    WriteFile(root_.path() / "pub" / "a.bin", Pattern(5000));
    FtpPeer ftp(root_.path());
    auto connection = Connect(ftp);
    ASSERT_TRUE(connection);
    for (int64_t offset : {0, 4096}) {
        platform::Error error;
        auto file = connection->OpenFile("/pub/a.bin", offset, &error);
        ASSERT_TRUE(file) << error.detail;
        Body body = ReadAll(*file);
        // From offset 4096 there are 904 bytes left, so the reads are 904 and 0.
        EXPECT_EQ(body.reads, ExpectedReads(5000 - offset));
        EXPECT_TRUE(body.bytes == Pattern(5000).substr(offset)) << offset;
    }
}

TEST_F(FtpTest, AbandonedFileLeavesTheConnectionUsable) {
    WriteFile(root_.path() / "big.bin", Pattern(8 << 20));
    FtpPeer ftp(root_.path());
    auto connection = Connect(ftp);
    ASSERT_TRUE(connection);
    platform::Error error;
    auto first = connection->OpenFile("/big.bin", 0, &error);
    ASSERT_TRUE(first) << error.detail;
    char block[kBlock];
    EXPECT_EQ(first->Read(block, sizeof block, &error), int64_t(kBlock));
    // Drops the transfer with nearly all of the 8 MiB unread. The next opening uses the same
    // connection and must get the last 3000 bytes, not a rest of this transfer.
    first.reset();
    auto again = connection->OpenFile("/big.bin", (8 << 20) - 3000, &error);
    ASSERT_TRUE(again) << error.detail;
    EXPECT_TRUE(ReadAll(*again).bytes == Pattern(8 << 20).substr((8 << 20) - 3000));
}

TEST_F(FtpTest, MissingFileOrRefusedRestartFailsTheOpening) {
    WriteFile(root_.path() / "a.bin", Pattern(5000));
    // This server refuses to restart a transfer at an offset.
    FtpPeer old_server(root_.path(), false);
    auto connection = Connect(old_server);
    ASSERT_TRUE(connection);
    platform::Error error;
    EXPECT_FALSE(connection->OpenFile("/missing.bin", 0, &error));
    EXPECT_FALSE(error.detail.empty());
    // Cleared so that the text of the first failure cannot satisfy the check on the second.
    error = {};
    // The opening fails instead of starting at 0, which would put the wrong bytes at offset 2048
    // of a resumed file. The connection survives both failures and still opens the file from the
    // start.
    EXPECT_FALSE(connection->OpenFile("/a.bin", 2048, &error));
    EXPECT_FALSE(error.detail.empty());
    auto file = connection->OpenFile("/a.bin", 0, &error);
    ASSERT_TRUE(file) << error.detail;
    EXPECT_TRUE(ReadAll(*file).bytes == Pattern(5000));
}

TEST_F(FtpTest, AFolderIsNoFile) {
    WriteFile(root_.path() / "pub" / "a.bin", Pattern(5000));
    FtpPeer ftp(root_.path());
    auto connection = Connect(ftp);
    ASSERT_TRUE(connection);
    // Each of these would give the server's listing as the body.
    for (const char* folder :
         {"/pub/", "/", "/pub%2F", "/pub/;type=d", "/pub/a.bin;type=D", "/pub", "/pub/?a.bin"}) {
        SCOPED_TRACE(folder);
        platform::Error error;
        // Refused in several spellings: a closing slash, also as %2F, a type=d suffix in either
        // letter case, a query after the slash, and a plain name that turns out to be a folder.
        EXPECT_FALSE(connection->OpenFile(folder, 0, &error));
        EXPECT_FALSE(error.detail.empty());
    }
    platform::Error error;
    // type=i asks for a binary transfer, so the suffix is accepted and is not taken as part of the
    // file name.
    auto file = connection->OpenFile("/pub/a.bin;type=i", 0, &error);
    ASSERT_TRUE(file) << error.detail;
    EXPECT_TRUE(ReadAll(*file).bytes == Pattern(5000));
}

TEST_F(FtpTest, RefusedConnectionFailsTheConnect) {
    platform::Error error;
    // Unlike HTTP, an FTP connection is made at once, so the refusal comes from the connect call
    // itself and no object is returned.
    EXPECT_FALSE(session_->ConnectFtp("127.0.0.1", UnusedPort(), nullptr, &error));
    EXPECT_NE(error.detail.find("onnect"), std::string::npos) << error.detail;
}

}  // namespace

#pragma once
// The Internet layer of the workers and the HTML fetch, on libcurl.
//
// One process-wide Session; per worker a connection that stays open from job to job while
// service and host stay the same; requests whose status and headers are read before the
// body; the body read in blocks of the caller's size; any request abandoned at any point.
// Every blocking call also returns within a second once the connection's cancel event is
// set (it then fails with kCancelled), so Stop takes effect even while a read is blocked.
//
// Threads: a Session is shared by all threads; a connection and its requests belong to the
// one thread that opened them, except Abort(), which any thread may call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {
class Event;
}

namespace engine::inet {

enum class Service { Other, Http, Https, Ftp, File };

struct UrlParts {
    Service service = Service::Other;
    std::string host;
    std::string object;  // path with query; "/" when the URL has no path
    uint16_t port = 0;   // the scheme's default port when the URL names none
};

// Splits an absolute URL into its parts (user name and password in it are dropped).
// false when the text cannot be split.
[[nodiscard]] bool CrackUrl(std::string_view url, UrlParts* parts);
// The time an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and the older forms) names, in
// seconds since 1970; nullopt when the text is no such date.
std::optional<int64_t> ParseHttpDate(std::string_view text);
// "HTTP", "HTTPS" or "FTP": the protocol label of messages.
const char* ProtocolLabel(Service service);

// Made from the settings by SessionOptionsFrom (session.h), defaults included.
struct SessionOptions {
    uint32_t connect_retries = 0;  // ConnectRetries: connect attempts in all
    uint32_t connect_backoff = 0;  // ConnectBackoff, milliseconds
    uint32_t connect_timeout = 0;  // ConnectTimeout, milliseconds
    uint32_t send_timeout = 0;     // DataSendTimeout, milliseconds
    uint32_t receive_timeout = 0;  // DataReceiveTimeout, milliseconds
    // A PEM file of the certificates to trust instead of the system's store (a self-signed
    // server, the tests); empty for the system's store. Peers are always verified.
    std::string ca_file;
    // "HOST:PORT:ADDRESS" entries that stand in for the name lookup of HOST at PORT
    // (curl's --resolve); an IDN host is named in its "xn--" form.
    std::vector<std::string> resolve;
    // Called for each line that goes out ("> GET / HTTP/1.1", "> USER anonymous") and comes
    // back ("< HTTP/1.1 200 OK") with the values of credentials and cookies hidden; on the
    // thread of the connection. Empty: no trace.
    std::function<void(const std::string& line)> trace;
};

// Request flags of OpenRequest.
enum RequestFlag : uint32_t {
    kFlagReload = 1u << 0,          // always from the server, never from a cache
    kFlagKeepConnection = 1u << 1,  // keep the connection alive
    kFlagSecure = 1u << 2,          // TLS (HTTPS)
    kFlagNoAutoRedirect = 1u << 3,  // do not follow redirections
};

// A body being read: an HTTP request's answer or an FTP file.
class Transfer {
public:
    virtual ~Transfer() = default;
    // Reads `size` bytes, fewer only at the end of the body; answers the count, 0 at the
    // end, -1 on failure (*error set). Bytes that arrived before a failure are answered
    // first; the next call reports the failure.
    //
    // Failures of the layer are kNetwork with libcurl's CURLcode in `system` and its text
    // (which may be empty) in `detail`; kCancelled when the cancel event or Abort() ended
    // the call.
    [[nodiscard]] virtual int64_t Read(char* buffer, size_t size, platform::Error* error) = 0;
    // Abandons the transfer; any thread, any time; a blocked call returns at once.
    virtual void Abort() = 0;
    // The bytes the body holds from its start position on, as the server announced them
    // (an FTP server's SIZE); -1 when unknown.
    virtual int64_t Length() const { return -1; }
};

class HttpRequest : public Transfer {
public:
    // Adds "Name: value\r\n" lines. With add_if_new a header the request already has
    // (the session's User-Agent included) is left as it is.
    virtual void AddHeaders(std::string_view lines, bool add_if_new) = 0;
    // Sends the request without a body and reads the status line and the headers.
    // false with *error on failure; kFormat for an answer whose Content-Length values
    // contradict each other.
    [[nodiscard]] virtual bool Send(platform::Error* error) = 0;
    virtual int StatusCode() const = 0;  // 0 when no status could be read
    // The value of the last header of that name (matched without regard to case).
    virtual std::optional<std::string> Header(std::string_view name) const = 0;
    // The request's own header lines as they went on the wire (for tests and logs).
    virtual std::vector<std::string> SentHeaders() const = 0;
};

// The cookies of one run: the lines of a Netscape cookies.txt in libcurl's cookie engine,
// shared by every connection that uses them; what servers set meanwhile stays in memory.
// Any thread.
class CookieJar {
public:
    virtual ~CookieJar() = default;
    // Replaces `path` by every cookie in the Netscape format, readable by its owner only and
    // never written through a link. false with *error, the old file left as it was.
    [[nodiscard]] virtual bool Save(const std::string& path, platform::Error* error) = 0;
};
// nullptr with *error when libcurl cannot hold cookies.
std::shared_ptr<CookieJar> OpenCookieJar(std::string_view netscape_text, platform::Error* error);

// The ~/.netrc of a run, checked and opened by the caller (engine/cookie_file.h): libcurl
// reads a host's login from that very file, through /proc/self/fd, as curl -n reads it.
// Owns the descriptor. Any thread.
class NetrcFile {
public:
    explicit NetrcFile(int fd);
    ~NetrcFile();
    NetrcFile(const NetrcFile&) = delete;
    NetrcFile& operator=(const NetrcFile&) = delete;
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

class HttpConnection {
public:
    virtual ~HttpConnection() = default;
    [[nodiscard]] virtual std::unique_ptr<HttpRequest> OpenRequest(
        std::string_view verb, std::string_view object, uint32_t flags,
        std::string_view version = "HTTP/1.1") = 0;
    // The requests opened from now on send and keep the jar's cookies. Without a call they
    // carry none.
    virtual void UseCookies(std::shared_ptr<CookieJar> jar) { (void)jar; }
    // The requests opened from now on take the login of a host that the connection was not
    // given from the file, when the file names the host.
    virtual void UseNetrc(std::shared_ptr<const NetrcFile> netrc) { (void)netrc; }
};

class FtpConnection {
public:
    virtual ~FtpConnection() = default;
    // Opens the object for binary reading from byte `offset` on (REST); nullptr with *error
    // when it cannot be opened, also when the server refuses the restart position and when
    // the object names a folder (its path ends in "/", or its ";type=d" asks for a listing).
    [[nodiscard]] virtual std::unique_ptr<Transfer> OpenFile(std::string_view object,
                                                             int64_t offset,
                                                             platform::Error* error) = 0;
};

class Session {
public:
    virtual ~Session() = default;
    virtual bool Http11Capable() const = 0;
    virtual const std::string& agent() const = 0;
    // HTTP/HTTPS: user and password are passed as absent when empty. `cancel` (may be
    // null) is watched by every blocking call of the connection and its requests.
    // No traffic yet: the first request connects, so a server that cannot be reached fails
    // its Send (after the connect retries). A request may outlive its connection.
    [[nodiscard]] virtual std::unique_ptr<HttpConnection> ConnectHttp(
        Service service, std::string_view host, uint16_t port, std::string_view user,
        std::string_view password, const platform::Event* cancel, platform::Error* error) = 0;
    // FTP: passive mode, anonymous, binary. Connects and logs in at once (with the connect
    // retries), so a server that cannot be reached fails here.
    [[nodiscard]] virtual std::unique_ptr<FtpConnection> ConnectFtp(std::string_view host,
                                                                    uint16_t port,
                                                                    const platform::Event* cancel,
                                                                    platform::Error* error) = 0;
};

// Opens the session on libcurl with the agent string and the options. `option_errors`
// (may be null) receives the library's text for each option it refused, in the order of
// SessionOptions; the session then keeps the library's own value. nullptr with *error when
// the library cannot be set up.
[[nodiscard]] std::unique_ptr<Session> OpenCurlSession(std::string agent,
                                                       const SessionOptions& options,
                                                       std::vector<std::string>* option_errors,
                                                       platform::Error* error);

}  // namespace engine::inet

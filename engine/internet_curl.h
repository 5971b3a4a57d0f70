#pragma once
// The Internet layer on libcurl: a connection is one easy handle with its own multi handle
// (whose connection cache keeps the TCP/TLS connection alive from request to request), and
// every blocking call pumps that multi handle itself in short waits, so the cancel event and
// Abort() take effect at once.
//
// What the files of that layer (internet_curl_*.cpp) share; nothing else includes this.
#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/internet.h"
#include "platform/error.h"
#include "platform/sync.h"

namespace engine::inet {

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Bytes that may not stand raw in a request line (spaces, controls, non-ASCII) are
// percent-encoded; everything else goes out as the caller gave it.
std::string EncodeForWire(std::string_view object);
std::string BaseUrl(const char* scheme, std::string_view host, uint16_t port);

// Calls `each` for every non-empty line of a CRLF (or LF) separated block.
void ForEachLine(std::string_view block, const std::function<void(std::string_view)>& each);
// A line of a request or an answer as it may be logged or shown: the values of
// credentials and cookies (and FTP's password) are hidden.
std::string MaskedLine(std::string_view line);

void GlobalInit();
// The user's text of a failure that has no detail beyond its code.
std::string LibraryText(CURLcode code);

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What every handle of the session carries.
struct SessionConfig {
    std::string agent;
    SessionOptions options;
    // options.resolve as libcurl takes it; shared by the copies of the config, since the
    // handles read it when their transfers start.
    std::shared_ptr<curl_slist> resolve;
};

class CurlCookieJar;
class Stream;

// One connection: an easy handle, reused request after request, and the multi handle that
// drives it and keeps its connection cache. Shared by the connection object and its
// requests, so either may go first.
struct Channel {
    Channel(const SessionConfig& c, const platform::Event* cancel_event)
        : config(c), cancel(cancel_event), easy(curl_easy_init()), multi(curl_multi_init()) {}
    ~Channel();
    bool ok() const { return easy && multi; }

    SessionConfig config;
    const platform::Event* cancel;
    std::shared_ptr<CurlCookieJar> cookies;  // outlives the handle that uses it
    CURL* easy;
    CURLM* multi;
    char error_buffer[CURL_ERROR_SIZE] = {};
    Stream* attached = nullptr;  // the stream whose transfer is in the multi handle
};

// One transfer on a channel, pulled by its owner: Start runs it until the caller's
// condition holds (headers complete, file opened), Read until enough body bytes have come.
// Owner thread only, except Abort().
class Stream {
public:
    using LineSink = std::function<void(std::string_view)>;

    Stream(std::shared_ptr<Channel> channel, LineSink header_sink, LineSink sent_sink)
        : channel_(std::move(channel)),
          header_sink_(std::move(header_sink)),
          sent_sink_(std::move(sent_sink)) {}
    ~Stream() { Detach(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    CURL* easy() const { return channel_->easy; }
    const std::string& agent() const { return channel_->config.agent; }

    // Starts the transfer set up on the easy handle and runs it until `ready` holds or the
    // transfer ends. A connect failure is tried again ConnectRetries times in all,
    // ConnectBackoff ms apart; `restart` is called before each new attempt. false with
    // *error when the transfer failed.
    bool Start(const std::function<bool()>& ready, const std::function<void()>& restart,
               platform::Error* error);
    int64_t Read(char* buffer, size_t size, platform::Error* error);
    void Abort() {
        stop_ = true;
        if (CURLM* multi = channel_->multi) curl_multi_wakeup(multi);
    }
    bool body_started() const { return body_started_; }

    // The transfer leaves the multi handle; an unfinished one is ended first, which closes
    // its connection.
    void Detach();

private:
    bool Stopped() const {
        return stop_ || abandoning_ || (channel_->cancel && channel_->cancel->IsSet());
    }
    void Attach();
    bool Pump(const std::function<bool()>& until);
    void CollectDone();
    void Finish(CURLcode code, std::string text);
    bool Fail(platform::Error* error) const;
    bool IsConnectFailure() const;
    bool WaitBackoff();
    void Unpause();
    size_t Buffered() const { return buffer_.size() - buffer_start_; }
    size_t Take(char* out, size_t size);

    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);

    std::shared_ptr<Channel> channel_;
    LineSink header_sink_;
    LineSink sent_sink_;
    std::atomic<bool> stop_{false};  // Abort(): for good
    bool abandoning_ = false;        // Detach() of an unfinished transfer
    bool attached_ = false;
    bool finished_ = false;
    bool paused_ = false;
    bool body_started_ = false;
    bool failure_reported_ = false;
    bool cancelled_ = false;  // the failure came from Abort() or the cancel event
    CURLcode result_ = CURLE_OK;
    std::string result_text_;
    std::string buffer_;  // body bytes not read yet, from buffer_start_ on
    size_t buffer_start_ = 0;
};

// An HTTP connection on the channel to `base` (scheme://host:port); empty user and password
// send no credentials.
std::unique_ptr<HttpConnection> NewHttpConnection(std::shared_ptr<Channel> channel,
                                                  std::string base, std::string user,
                                                  std::string password);
// An FTP connection on the channel, logged in to `base` (ftp://host:port); nullptr with
// *error when the server cannot be reached or refuses the login.
std::unique_ptr<FtpConnection> LogInFtp(std::shared_ptr<Channel> channel, std::string base,
                                        platform::Error* error);

}  // namespace engine::inet

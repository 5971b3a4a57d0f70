// The Internet layer on libcurl: a connection is one easy handle with its own multi handle
// (whose connection cache keeps the TCP/TLS connection alive from request to request), and
// every blocking call pumps that multi handle itself in short waits, so the cancel event and
// Abort() take effect at once.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/internet.h"
#include "platform/replace_file.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "strings/string_table.h"

namespace engine::inet {
namespace {

using platform::Error;
using platform::ErrorCode;
using platform::Trim;

constexpr int kPollMilliseconds = 50;
// What the write callback keeps beyond the reader's demand before it pauses the transfer.
constexpr size_t kBufferLimit = 256 * 1024;
constexpr long kReceiveBufferSize = 64 * 1024;
constexpr long kMaxRedirections = 30;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Splits "Name: value" into its trimmed parts; false for a line without a colon.
bool SplitHeader(std::string_view line, std::string_view* name, std::string_view* value) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    *name = Trim(line.substr(0, colon));
    *value = Trim(line.substr(colon + 1));
    return !name->empty();
}

// Calls `each` for every non-empty line of a CRLF (or LF) separated block.
void ForEachLine(std::string_view block, const std::function<void(std::string_view)>& each) {
    while (!block.empty()) {
        size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) each(line);
        if (end == std::string_view::npos) break;
        block.remove_prefix(end + 1);
    }
}

// Bytes that may not stand raw in a request line (spaces, controls, non-ASCII) are
// percent-encoded; everything else goes out as the caller gave it.
std::string EncodeForWire(std::string_view object) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : object) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

std::string BaseUrl(const char* scheme, std::string_view host, uint16_t port) {
    bool ipv6 = host.find(':') != std::string_view::npos && host.front() != '[';
    std::string url = std::string(scheme) + "://";
    url += ipv6 ? "[" + std::string(host) + "]" : std::string(host);
    return url + ":" + std::to_string(port);
}

long SecondsRoundedUp(uint32_t milliseconds) {
    return std::max<long>(1, (static_cast<long>(milliseconds) + 999) / 1000);
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The user's text of a failure that has no detail beyond its code.
std::string LibraryText(CURLcode code) {
    return strings::CurlErrorText(code, curl_easy_strerror(code));
}

// What every handle of the session carries.
struct SessionConfig {
    std::string agent;
    SessionOptions options;
};

// Sets the session's options on a handle, in the order of SessionOptions; the text of
// each refused option goes to `errors`.
//
// Timeouts: the connect timeout is libcurl's, per attempt. libcurl has no per-read or
// per-write timeout; its low-speed check (below 1 byte/s for N seconds) ends a transfer
// that neither sends nor receives a byte for N seconds, in either direction and also while
// the answer is awaited, which is what the send and receive timeouts guard against. It
// watches both directions with one window, so N is the longer of the two timeouts: neither
// direction is cut short of its own allowance.
void ApplySessionOptions(CURL* easy, const SessionConfig& config,
                         std::vector<std::string>* errors) {
    const SessionOptions& o = config.options;
    long stall_seconds = SecondsRoundedUp(std::max(o.send_timeout, o.receive_timeout));
    CURLcode codes[] = {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout)),
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L),
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall_seconds),
    };
    for (CURLcode code : codes)
        if (code != CURLE_OK && errors) errors->push_back(LibraryText(code));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, config.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer cut off during its name lookup leaves the lookup thread to end on its own:
    // libcurl would otherwise wait for it, as long as the name server takes.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!o.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, o.ca_file.c_str());
}

class CurlCookieJar final : public CookieJar {
public:
    CurlCookieJar() : share_(curl_share_init()), handle_(curl_easy_init()) {
        if (!ok()) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlCookieJar::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlCookieJar::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        Attach(handle_);
    }
    ~CurlCookieJar() override {
        if (handle_) curl_easy_cleanup(handle_);
        if (share_) curl_share_cleanup(share_);
    }
    CurlCookieJar(const CurlCookieJar&) = delete;
    CurlCookieJar& operator=(const CurlCookieJar&) = delete;

    bool ok() const { return share_ && handle_; }
    // The handle sends and keeps the shared cookies ("" names no file to read).
    void Attach(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    // Cookie lines of the Netscape format have tab-separated fields; other lines (comments,
    // and words like "ALL" that the option would take as commands) are passed over.
    void Load(std::string_view text) {
        ForEachLine(text, [&](std::string_view line) {
            if (line.find('\t') == std::string_view::npos) return;
            curl_easy_setopt(handle_, CURLOPT_COOKIELIST, std::string(line).c_str());
        });
    }
    bool Save(const std::string& path, Error* error) override;

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CurlCookieJar*>(self)->locks_[data % kLocks].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CurlCookieJar*>(self)->locks_[data % kLocks].unlock();
    }

    static constexpr int kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* share_;
    CURL* handle_;  // reads and writes the jar outside any connection
    std::mutex locks_[kLocks];
};

bool CurlCookieJar::Save(const std::string& path, Error* error) {
    curl_slist* cookies = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_COOKIELIST, &cookies);
    std::string text = "# Netscape HTTP Cookie File\n";
    for (curl_slist* c = cookies; c; c = c->next) text.append(c->data).append("\n");
    curl_slist_free_all(cookies);
    if (platform::ReplaceFile(path, text, 0600)) return true;
    const int failure = errno;
    return platform::Fail(error, ErrorCode::kSystem, strings::SystemErrorText(failure), failure);
}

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
               Error* error);
    int64_t Read(char* buffer, size_t size, Error* error);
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
    bool Fail(Error* error) const;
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

// Every stream holds the channel, so none is attached any more.
Channel::~Channel() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
}

void Stream::Attach() {
    Channel& ch = *channel_;
    if (ch.attached && ch.attached != this) ch.attached->Detach();
    finished_ = paused_ = body_started_ = failure_reported_ = abandoning_ = false;
    result_ = CURLE_OK;
    result_text_.clear();
    buffer_.clear();
    buffer_start_ = 0;
    ch.error_buffer[0] = '\0';
    curl_easy_setopt(ch.easy, CURLOPT_ERRORBUFFER, ch.error_buffer);
    curl_easy_setopt(ch.easy, CURLOPT_WRITEFUNCTION, &Stream::OnWrite);
    curl_easy_setopt(ch.easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(ch.easy, CURLOPT_HEADERFUNCTION, &Stream::OnHeader);
    curl_easy_setopt(ch.easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(ch.easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(ch.easy, CURLOPT_XFERINFOFUNCTION, &Stream::OnProgress);
    curl_easy_setopt(ch.easy, CURLOPT_XFERINFODATA, this);
    // The debug hook is how the sent header block is seen; with it nothing is printed.
    curl_easy_setopt(ch.easy, CURLOPT_DEBUGFUNCTION, &Stream::OnDebug);
    curl_easy_setopt(ch.easy, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(ch.easy, CURLOPT_VERBOSE, 1L);
    CURLMcode code = curl_multi_add_handle(ch.multi, ch.easy);
    if (code != CURLM_OK) {
        Finish(CURLE_FAILED_INIT, curl_multi_strerror(code));
        return;
    }
    ch.attached = this;
    attached_ = true;
}

void Stream::Detach() {
    if (!attached_) return;
    Channel& ch = *channel_;
    if (!finished_) {
        // End the transfer through its own callbacks: libcurl then treats it as failed and
        // closes the connection instead of waiting for the server's closing reply.
        abandoning_ = true;
        Unpause();
        for (int round = 0; round < 20 && !finished_; ++round) {
            int running = 0;
            curl_multi_perform(ch.multi, &running);
            CollectDone();
            if (!finished_) curl_multi_poll(ch.multi, nullptr, 0, 10, nullptr);
        }
        if (!finished_) Finish(CURLE_ABORTED_BY_CALLBACK, "");
    }
    curl_multi_remove_handle(ch.multi, ch.easy);
    curl_easy_setopt(ch.easy, CURLOPT_ERRORBUFFER, nullptr);
    ch.attached = nullptr;
    attached_ = false;
}

void Stream::Finish(CURLcode code, std::string text) {
    finished_ = true;
    result_ = code;
    // A stop fails the transfer through the callbacks too (write error, aborted by callback).
    cancelled_ = code != CURLE_OK && (stop_ || (channel_->cancel && channel_->cancel->IsSet()));
    if (code != CURLE_OK) {
        text = strings::CurlErrorText(code, text.empty() ? curl_easy_strerror(code) : text);
    }
    result_text_ = std::move(text);
}

void Stream::CollectDone() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(channel_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != channel_->easy) continue;
        CURLcode code = msg->data.result;
        Finish(code, code == CURLE_OK ? "" : std::string(channel_->error_buffer));
    }
}

bool Stream::Fail(Error* error) const {
    return platform::Fail(error, cancelled_ ? ErrorCode::kCancelled : ErrorCode::kNetwork,
                          result_text_, result_);
}

void Stream::Unpause() {
    if (!paused_) return;
    paused_ = false;
    curl_easy_pause(channel_->easy, CURLPAUSE_CONT);
}

// Runs the transfer until `until` holds or it ends; false when it ended with a failure or
// was stopped.
bool Stream::Pump(const std::function<bool()>& until) {
    for (;;) {
        if (until()) return true;
        if (finished_) return result_ == CURLE_OK;
        if (Stopped()) {
            Detach();
            Finish(CURLE_ABORTED_BY_CALLBACK, "");
            return false;
        }
        if (Buffered() < kBufferLimit) Unpause();
        int running = 0;
        CURLMcode code = curl_multi_perform(channel_->multi, &running);
        if (code != CURLM_OK) {
            Detach();
            Finish(CURLE_FAILED_INIT, curl_multi_strerror(code));
            return false;
        }
        CollectDone();
        if (until() || finished_) continue;
        curl_multi_poll(channel_->multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

bool Stream::IsConnectFailure() const {
    if (result_ == CURLE_COULDNT_CONNECT) return true;
    if (result_ != CURLE_OPERATION_TIMEDOUT) return false;
    // A time-out before the request could go out is the connect time-out.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(channel_->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer == 0;
}

bool Stream::WaitBackoff() {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(channel_->config.options.connect_backoff);
    while (!Stopped()) {
        auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            left, std::chrono::milliseconds(kPollMilliseconds)));
    }
    return false;
}

bool Stream::Start(const std::function<bool()>& ready, const std::function<void()>& restart,
                   Error* error) {
    uint32_t attempts = std::max<uint32_t>(1, channel_->config.options.connect_retries);
    for (uint32_t attempt = 1;; ++attempt) {
        if (Stopped()) {
            Finish(CURLE_ABORTED_BY_CALLBACK, "");
            return Fail(error);
        }
        Attach();
        if (Pump(ready)) return true;
        if (!IsConnectFailure() || attempt >= attempts) return Fail(error);
        Detach();
        if (!WaitBackoff()) {
            Finish(CURLE_ABORTED_BY_CALLBACK, "");
            return Fail(error);
        }
        restart();
    }
}

size_t Stream::Take(char* out, size_t size) {
    size_t n = std::min(size, Buffered());
    std::copy_n(buffer_.data() + buffer_start_, n, out);
    buffer_start_ += n;
    if (buffer_start_ == buffer_.size()) {
        buffer_.clear();
        buffer_start_ = 0;
    }
    return n;
}

int64_t Stream::Read(char* buffer, size_t size, Error* error) {
    if (failure_reported_ || (!attached_ && !finished_)) {
        if (!finished_) Finish(CURLE_ABORTED_BY_CALLBACK, "");
        Fail(error);
        return -1;
    }
    size_t got = Take(buffer, size);
    while (got < size) {
        size_t want = size - got;
        bool ok = Pump([&] { return Buffered() >= want; });
        got += Take(buffer + got, size - got);
        if (!ok) {
            if (Stopped() || got == 0) {
                failure_reported_ = true;
                Fail(error);
                return -1;
            }
            return static_cast<int64_t>(got);  // the failure is reported by the next call
        }
        if (finished_ && Buffered() == 0) break;  // the end of the body
    }
    return static_cast<int64_t>(got);
}

size_t Stream::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<Stream*>(self);
    if (s->Stopped()) return 0;
    size_t n = size * count;
    s->body_started_ = true;
    if (s->Buffered() >= kBufferLimit) {
        s->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (s->buffer_start_ > 0 && s->buffer_start_ >= s->buffer_.size() / 2) {
        s->buffer_.erase(0, s->buffer_start_);
        s->buffer_start_ = 0;
    }
    s->buffer_.append(data, n);
    return n;
}

size_t Stream::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<Stream*>(self);
    if (s->Stopped()) return 0;
    s->header_sink_(std::string_view(data, size * count));
    return size * count;
}

int Stream::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Stream*>(self)->Stopped() ? 1 : 0;
}

int Stream::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type == CURLINFO_HEADER_OUT) static_cast<Stream*>(self)->sent_sink_({data, size});
    return 0;
}

// The header lines of a sent request, credentials and cookies hidden so the list may be
// logged.
std::vector<std::string> SentLines(std::string_view block) {
    std::vector<std::string> lines;
    ForEachLine(block, [&](std::string_view line) {
        std::string_view name, value;
        if (SplitHeader(line, &name, &value) &&
            (EqualsNoCase(name, "Authorization") || EqualsNoCase(name, "Proxy-Authorization") ||
             EqualsNoCase(name, "Cookie")))
            lines.push_back(std::string(name) + ": (hidden)");
        else
            lines.emplace_back(line);
    });
    return lines;
}

// Content-Length values that disagree, in several headers or in one list, leave the end of
// the body unknown: such an answer is not a file to save.
bool LengthsDisagree(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::optional<std::string_view> first;
    for (const auto& [name, value] : headers) {
        if (!EqualsNoCase(name, "Content-Length")) continue;
        std::string_view rest = value;
        for (;;) {
            const size_t comma = rest.find(',');
            const std::string_view piece = Trim(rest.substr(0, comma));
            if (!first) first = piece;
            if (piece != *first) return true;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return false;
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Credentials {
    std::string user, password;
    bool present() const { return !user.empty() || !password.empty(); }
};

class CurlHttpRequest final : public HttpRequest {
public:
    CurlHttpRequest(std::shared_ptr<Channel> channel, std::string url, std::string verb,
                    uint32_t flags, long http_version, Credentials credentials)
        : stream_(
              std::move(channel), [this](std::string_view line) { OnHeaderLine(line); },
              [this](std::string_view block) { sent_ = SentLines(block); }),
          url_(std::move(url)),
          verb_(std::move(verb)),
          flags_(flags),
          http_version_(http_version),
          credentials_(std::move(credentials)) {}
    ~CurlHttpRequest() override {
        // The handle outlives the request and must not keep pointing at the header list.
        stream_.Detach();
        curl_easy_setopt(stream_.easy(), CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(header_list_);
    }

    void AddHeaders(std::string_view lines, bool add_if_new) override;
    bool Send(Error* error) override;
    int StatusCode() const override { return status_; }
    std::optional<std::string> Header(std::string_view name) const override;
    std::vector<std::string> SentHeaders() const override { return sent_; }
    int64_t Read(char* buffer, size_t size, Error* error) override {
        return stream_.Read(buffer, size, error);
    }
    void Abort() override { stream_.Abort(); }

private:
    void OnHeaderLine(std::string_view raw);
    bool IsFinalBlock(int status);
    void Configure();
    void ResetAnswer();
    bool NamesSecurePage() const;

    Stream stream_;
    std::string url_, verb_;
    uint32_t flags_;
    long http_version_;
    Credentials credentials_;
    std::optional<std::string> user_agent_;  // replaces the session's agent when set
    std::vector<std::pair<std::string, std::string>> added_;
    curl_slist* header_list_ = nullptr;
    // The answer: the headers of the block being read, then those of the final one.
    std::vector<std::pair<std::string, std::string>> headers_;
    int block_status_ = 0;
    int status_ = 0;
    bool final_ = false;
    bool challenged_ = false;
    std::vector<std::string> sent_;
};

void CurlHttpRequest::AddHeaders(std::string_view lines, bool add_if_new) {
    ForEachLine(lines, [&](std::string_view line) {
        std::string_view name, value;
        if (!SplitHeader(line, &name, &value)) return;
        if (EqualsNoCase(name, "User-Agent")) {
            // The session already sets one; a second line would be a duplicate on the wire.
            if (!add_if_new) user_agent_ = std::string(value);
            return;
        }
        auto same = std::find_if(added_.begin(), added_.end(),
                                 [&](const auto& h) { return EqualsNoCase(h.first, name); });
        if (same == added_.end())
            added_.emplace_back(name, value);
        else if (!add_if_new)
            same->second = value;
    });
}

bool CurlHttpRequest::NamesSecurePage() const {
    return std::any_of(added_.begin(), added_.end(), [](const auto& h) {
        return EqualsNoCase(h.first, "Referer") && h.second.size() >= 6 &&
               EqualsNoCase(std::string_view(h.second).substr(0, 6), "https:");
    });
}

void CurlHttpRequest::Configure() {
    CURL* easy = stream_.easy();
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, http_version_);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, verb_ == "HEAD" ? 1L : 0L);
    bool plain = verb_ == "GET" || verb_ == "HEAD";
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, plain ? nullptr : verb_.c_str());
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
    bool follow = !(flags_ & kFlagNoAutoRedirect);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirections);
    // libcurl sends the Referer to every redirection target: a secure page is never named
    // to a plain one, so such a request follows secure redirections only.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, NamesSecurePage() ? "https" : "http,https");
    // Credentials stay with the host, port and scheme they were given for.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, (flags_ & kFlagKeepConnection) ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT,
                     user_agent_ ? user_agent_->c_str() : stream_.agent().c_str());
    curl_easy_setopt(easy, CURLOPT_USERNAME,
                     credentials_.present() ? credentials_.user.c_str() : nullptr);
    curl_easy_setopt(easy, CURLOPT_PASSWORD,
                     credentials_.present() ? credentials_.password.c_str() : nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_slist_free_all(header_list_);
    header_list_ = nullptr;
    bool accept = false;
    for (const auto& [name, value] : added_) {
        header_list_ = curl_slist_append(header_list_, (name + ": " + value).c_str());
        accept = accept || EqualsNoCase(name, "Accept");
    }
    // Requests name no accepted types: "Accept:" without a value drops libcurl's own.
    if (!accept) header_list_ = curl_slist_append(header_list_, "Accept:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_);
}

void CurlHttpRequest::ResetAnswer() {
    headers_.clear();
    block_status_ = status_ = 0;
    final_ = challenged_ = false;
    sent_.clear();
}

bool CurlHttpRequest::Send(Error* error) {
    stream_.Detach();
    ResetAnswer();
    Configure();
    bool ok = stream_.Start([this] { return final_ || stream_.body_started(); },
                            [this] { ResetAnswer(); }, error);
    if (!ok && error && error->system == CURLE_UNSUPPORTED_PROTOCOL && NamesSecurePage())
        error->detail = strings::Load(9506);
    if (!ok) return false;
    if (!final_) {
        final_ = true;
        long code = 0;
        curl_easy_getinfo(stream_.easy(), CURLINFO_RESPONSE_CODE, &code);
        status_ = static_cast<int>(code);
    }
    if (LengthsDisagree(headers_)) {
        stream_.Abort();
        return platform::Fail(error, ErrorCode::kFormat,
                              "サーバーの応答の Content-Length が矛盾しています");
    }
    return true;
}

// Which header block is the answer: not an interim 1xx, not a redirection that libcurl is
// about to follow, not the first 401 while libcurl still has credentials to offer.
bool CurlHttpRequest::IsFinalBlock(int status) {
    if (status >= 100 && status < 200) return false;
    if (!(flags_ & kFlagNoAutoRedirect) && IsRedirect(status) && Header("Location")) return false;
    if (status == 401 && credentials_.present() && !challenged_) {
        challenged_ = true;
        return false;
    }
    return true;
}

void CurlHttpRequest::OnHeaderLine(std::string_view raw) {
    if (final_) return;  // trailers of a chunked body
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        headers_.clear();
        size_t space = line.find(' ');
        block_status_ = space == std::string_view::npos ? 0 : std::atoi(line.data() + space + 1);
        return;
    }
    if (line.empty()) {
        if (IsFinalBlock(block_status_)) {
            final_ = true;
            status_ = block_status_;
        }
        return;
    }
    std::string_view name, value;
    if (SplitHeader(line, &name, &value)) headers_.emplace_back(name, value);
}

std::optional<std::string> CurlHttpRequest::Header(std::string_view name) const {
    for (auto it = headers_.rbegin(); it != headers_.rend(); ++it)
        if (EqualsNoCase(it->first, name)) return it->second;
    return std::nullopt;
}

class CurlHttpConnection final : public HttpConnection {
public:
    CurlHttpConnection(std::shared_ptr<Channel> channel, std::string base, Credentials credentials)
        : channel_(std::move(channel)),
          base_(std::move(base)),
          credentials_(std::move(credentials)) {}

    std::unique_ptr<HttpRequest> OpenRequest(std::string_view verb, std::string_view object,
                                             uint32_t flags, std::string_view version) override {
        long http_version = version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
        return std::make_unique<CurlHttpRequest>(channel_, base_ + EncodeForWire(object),
                                                 std::string(verb), flags, http_version,
                                                 credentials_);
    }
    void UseCookies(std::shared_ptr<CookieJar> jar) override {
        // Only jars of this layer exist.
        channel_->cookies = std::static_pointer_cast<CurlCookieJar>(std::move(jar));
        if (channel_->cookies) channel_->cookies->Attach(channel_->easy);
    }

private:
    std::shared_ptr<Channel> channel_;
    std::string base_;  // scheme://host:port
    Credentials credentials_;
};

// FTP server replies that start the transfer of a file.
bool IsTransferStart(std::string_view reply) {
    return reply.substr(0, 4) == "150 " || reply.substr(0, 4) == "125 ";
}

class CurlFtpFile final : public Transfer {
public:
    explicit CurlFtpFile(std::shared_ptr<Channel> channel)
        : stream_(
              std::move(channel), [this](std::string_view r) { opened_ |= IsTransferStart(r); },
              [](std::string_view) {}) {}

    bool Open(const std::string& url, int64_t offset, Error* error) {
        CURL* easy = stream_.easy();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
        return stream_.Start([this] { return opened_ || stream_.body_started(); },
                             [this] { opened_ = false; }, error);
    }
    int64_t Read(char* buffer, size_t size, Error* error) override {
        return stream_.Read(buffer, size, error);
    }
    void Abort() override { stream_.Abort(); }
    int64_t Length() const override {
        curl_off_t length = -1;
        if (curl_easy_getinfo(stream_.easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
            CURLE_OK) {
            return -1;
        }
        return length;
    }

private:
    Stream stream_;
    bool opened_ = false;
};

// Whether libcurl would list a folder for this object instead of fetching a file: the
// path (up to a ";type=" code, escapes decoded, as libcurl splits it) ends in no file
// name, or the type code asks for a listing.
bool NamesFtpListing(CURL* easy, std::string_view object) {
    std::string_view path = object.substr(0, object.find('?'));
    constexpr std::string_view kType = ";type=";
    if (const size_t type = path.find(kType); type != std::string_view::npos) {
        const size_t code = type + kType.size();
        if (code < path.size() && (path[code] == 'd' || path[code] == 'D')) return true;
        path = path.substr(0, type);
    }
    int length = 0;
    char* decoded = curl_easy_unescape(easy, path.data(), static_cast<int>(path.size()), &length);
    if (!decoded) return true;
    const bool folder = length == 0 || decoded[length - 1] == '/';
    curl_free(decoded);
    return folder;
}

class CurlFtpConnection final : public FtpConnection {
public:
    CurlFtpConnection(std::shared_ptr<Channel> channel, std::string base)
        : channel_(std::move(channel)), base_(std::move(base)) {}

    // Connects and logs in: the root without a body is the login and nothing more.
    bool Login(Error* error) {
        CURL* easy = channel_->easy;
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(easy, CURLOPT_URL, (base_ + "/").c_str());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        Stream login(
            channel_, [](std::string_view) {}, [](std::string_view) {});
        return login.Start([] { return false; }, [] {}, error);
    }

    std::unique_ptr<Transfer> OpenFile(std::string_view object, int64_t offset,
                                       Error* error) override {
        // A folder's listing is no file to save.
        if (NamesFtpListing(channel_->easy, object)) {
            platform::Fail(error, ErrorCode::kNetwork, strings::Load(9510));
            return nullptr;
        }
        auto file = std::make_unique<CurlFtpFile>(channel_);
        if (!file->Open(base_ + EncodeForWire(object), offset, error)) return nullptr;
        return file;
    }

private:
    std::shared_ptr<Channel> channel_;
    std::string base_;  // ftp://host:port
};

class CurlSession final : public Session {
public:
    CurlSession(SessionConfig config, bool http11) : config_(std::move(config)), http11_(http11) {}

    bool Http11Capable() const override { return http11_; }
    const std::string& agent() const override { return config_.agent; }

    std::unique_ptr<HttpConnection> ConnectHttp(Service service, std::string_view host,
                                                uint16_t port, std::string_view user,
                                                std::string_view password,
                                                const platform::Event* cancel,
                                                Error* error) override {
        auto channel = NewChannel(cancel, error);
        if (!channel) return nullptr;
        const char* scheme = service == Service::Https ? "https" : "http";
        return std::make_unique<CurlHttpConnection>(
            std::move(channel), BaseUrl(scheme, host, port),
            Credentials{std::string(user), std::string(password)});
    }

    std::unique_ptr<FtpConnection> ConnectFtp(std::string_view host, uint16_t port,
                                              const platform::Event* cancel,
                                              Error* error) override {
        auto channel = NewChannel(cancel, error);
        if (!channel) return nullptr;
        auto connection =
            std::make_unique<CurlFtpConnection>(std::move(channel), BaseUrl("ftp", host, port));
        if (!connection->Login(error)) return nullptr;
        return connection;
    }

private:
    std::shared_ptr<Channel> NewChannel(const platform::Event* cancel, Error* error) const {
        auto channel = std::make_shared<Channel>(config_, cancel);
        if (!channel->ok()) {
            platform::Fail(error, ErrorCode::kNetwork, LibraryText(CURLE_OUT_OF_MEMORY),
                           CURLE_OUT_OF_MEMORY);
            return nullptr;
        }
        ApplySessionOptions(channel->easy, config_, nullptr);
        return channel;
    }

    SessionConfig config_;
    bool http11_;
};

Service ServiceOfScheme(std::string_view scheme) {
    if (EqualsNoCase(scheme, "http")) return Service::Http;
    if (EqualsNoCase(scheme, "https")) return Service::Https;
    if (EqualsNoCase(scheme, "ftp")) return Service::Ftp;
    if (EqualsNoCase(scheme, "file")) return Service::File;
    return Service::Other;
}

uint16_t DefaultPort(Service service) {
    switch (service) {
        case Service::Http:
            return 80;
        case Service::Https:
            return 443;
        case Service::Ftp:
            return 21;
        default:
            return 0;
    }
}

// A URL whose authority is empty ("http:///x", "http://:80/"): libcurl refuses it or takes
// the path for the host, but it is a URL of its service without a host name.
bool CrackHostless(std::string_view url, UrlParts* parts) {
    size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    std::string_view rest = url.substr(sep + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host = authority.substr(authority.rfind('@') + 1);
    host = host.substr(0, host.find(':'));
    if (!host.empty()) return false;
    parts->service = ServiceOfScheme(url.substr(0, sep));
    parts->host.clear();
    std::string_view object = rest.substr(authority.size());
    object = object.substr(0, object.find('#'));
    parts->object = object.empty() ? "/" : std::string(object);
    parts->port = DefaultPort(parts->service);
    return true;
}

std::string GetPart(CURLU* url, CURLUPart part, unsigned flags, bool* present = nullptr) {
    char* text = nullptr;
    bool ok = curl_url_get(url, part, &text, flags) == CURLUE_OK;
    if (present) *present = ok;
    std::string value = ok ? text : "";
    curl_free(text);
    return value;
}

}  // namespace

bool CrackUrl(std::string_view url, UrlParts* parts) {
    if (CrackHostless(url, parts)) return true;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle) return false;
    std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return false;
    parts->service = ServiceOfScheme(GetPart(handle.get(), CURLUPART_SCHEME, 0));
    parts->host = GetPart(handle.get(), CURLUPART_HOST, 0);
    parts->object = GetPart(handle.get(), CURLUPART_PATH, 0);
    if (parts->object.empty()) parts->object = "/";
    bool has_query = false;
    std::string query = GetPart(handle.get(), CURLUPART_QUERY, 0, &has_query);
    if (has_query) parts->object += "?" + query;
    std::string port = GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts->port =
        port.empty() ? DefaultPort(parts->service) : static_cast<uint16_t>(std::stoi(port));
    return true;
}

std::shared_ptr<CookieJar> OpenCookieJar(std::string_view netscape_text, Error* error) {
    GlobalInit();
    auto jar = std::make_shared<CurlCookieJar>();
    if (!jar->ok()) {
        platform::Fail(error, ErrorCode::kNetwork, LibraryText(CURLE_OUT_OF_MEMORY),
                       CURLE_OUT_OF_MEMORY);
        return nullptr;
    }
    jar->Load(netscape_text);
    return jar;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
    const time_t time = curl_getdate(std::string(text).c_str(), nullptr);
    if (time == -1) return std::nullopt;
    return static_cast<int64_t>(time);
}

const char* ProtocolLabel(Service service) {
    switch (service) {
        case Service::Https:
            return "HTTPS";
        case Service::Ftp:
            return "FTP";
        default:
            return "HTTP";
    }
}

std::unique_ptr<Session> OpenCurlSession(std::string agent, const SessionOptions& options,
                                         std::vector<std::string>* option_errors, Error* error) {
    GlobalInit();
    SessionConfig config{std::move(agent), options};
    // The options are tried once on a spare handle so that a refused one is reported when
    // the session opens, not at every connection.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), curl_easy_cleanup);
    if (!probe) {
        platform::Fail(error, ErrorCode::kNetwork, LibraryText(CURLE_FAILED_INIT),
                       CURLE_FAILED_INIT);
        return nullptr;
    }
    ApplySessionOptions(probe.get(), config, option_errors);
    bool http11 = curl_easy_setopt(probe.get(), CURLOPT_HTTP_VERSION,
                                   long{CURL_HTTP_VERSION_1_1}) == CURLE_OK;
    return std::make_unique<CurlSession>(std::move(config), http11);
}

}  // namespace engine::inet

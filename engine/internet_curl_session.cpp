// The libcurl session: the library's set-up, the options every handle carries and the
// connections it opens.
#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/internet_curl.h"
#include "strings/string_table.h"

namespace engine::inet {
namespace {

using platform::Error;
using platform::ErrorCode;

// What one receive may take: every fill of libcurl's buffer is a round of the transfer's
// pump (perform, poll, the write callback), and at 64 KiB those rounds were the most of a
// large loopback transfer's time.
constexpr long kReceiveBufferSize = 512 * 1024;

long SecondsRoundedUp(uint32_t milliseconds) {
    return std::max<long>(1, (static_cast<long>(milliseconds) + 999) / 1000);
}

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
    curl_easy_setopt(easy, CURLOPT_RESOLVE, config.resolve.get());
}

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
        return NewHttpConnection(std::move(channel), BaseUrl(scheme, host, port), std::string(user),
                                 std::string(password));
    }

    std::unique_ptr<FtpConnection> ConnectFtp(std::string_view host, uint16_t port,
                                              const platform::Event* cancel,
                                              Error* error) override {
        auto channel = NewChannel(cancel, error);
        if (!channel) return nullptr;
        return LogInFtp(std::move(channel), BaseUrl("ftp", host, port), error);
    }

private:
    std::shared_ptr<Channel> NewChannel(const platform::Event* cancel, Error* error) const {
        auto channel = std::make_shared<Channel>(config_, cancel);
        if (!channel->ok()) {
            platform::Fail(error, ErrorCode::Network, LibraryText(CURLE_OUT_OF_MEMORY),
                           CURLE_OUT_OF_MEMORY);
            return nullptr;
        }
        ApplySessionOptions(channel->easy, config_, nullptr);
        return channel;
    }

    SessionConfig config_;
    bool http11_;
};

}  // namespace

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string LibraryText(CURLcode code) {
    return strings::CurlErrorText(code, curl_easy_strerror(code));
}

std::unique_ptr<Session> OpenCurlSession(std::string agent, const SessionOptions& options,
                                         std::vector<std::string>* option_errors, Error* error) {
    GlobalInit();
    SessionConfig config{std::move(agent), options, nullptr};
    curl_slist* resolve = nullptr;
    for (const std::string& entry : options.resolve)
        resolve = curl_slist_append(resolve, entry.c_str());
    config.resolve.reset(resolve, SlistFree());
    // The options are tried once on a spare handle so that a refused one is reported when
    // the session opens, not at every connection.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), curl_easy_cleanup);
    if (!probe) {
        platform::Fail(error, ErrorCode::Network, LibraryText(CURLE_FAILED_INIT),
                       CURLE_FAILED_INIT);
        return nullptr;
    }
    ApplySessionOptions(probe.get(), config, option_errors);
    bool http11 = curl_easy_setopt(probe.get(), CURLOPT_HTTP_VERSION,
                                   long{CURL_HTTP_VERSION_1_1}) == CURLE_OK;
    return std::make_unique<CurlSession>(std::move(config), http11);
}

}  // namespace engine::inet

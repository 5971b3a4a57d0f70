// HTTP and HTTPS on libcurl: requests, their connection and the cookie jar.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/internet_curl.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "strings/string_table.h"

namespace engine::inet {
namespace {

using platform::Error;
using platform::ErrorCode;
using platform::Trim;

// Turns HTTP and HTTPS requests into options on a connection's one libcurl handle and boils the
// header blocks that come back down to a single answer. A connection makes requests that share its
// channel; Send() configures the handle, starts the stream and returns once OnHeaderLine() has
// recognised the final block or body bytes have come. From then on the status and headers describe
// the answer, and Read() pulls the body. Headers have to be added before Send(), which builds the
// wire list from them. The cookie jar is a libcurl share that handles attach to, so cookies can
// outlast a connection.
constexpr long kMaxRedirections = 30;

// Splits "Name: value" into its trimmed parts; false for a line without a colon.
bool SplitHeader(std::string_view line, std::string_view* name, std::string_view* value) {
    // The first colon splits, so a value may hold more of them: "Host: a:80" gives "Host" and
    // "a:80".
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    *name = Trim(line.substr(0, colon));
    *value = Trim(line.substr(colon + 1));
    // A line such as ": x" also fails, though both outputs have been written by then.
    return !name->empty();
}

}  // namespace

// Hands out views into `block`, so a callee that keeps a line must copy it. Empty lines are
// skipped and a last line without a line feed still counts: "a\r\n\r\nb" gives "a" and "b".
void ForEachLine(std::string_view block, const std::function<void(std::string_view)>& each) {
    while (!block.empty()) {
        size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) each(line);
        // Needed before the removal below: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would never end.
        if (end == std::string_view::npos) break;
        block.remove_prefix(end + 1);
    }
}

// Serves HTTP headers and FTP commands alike, since the trace passes both through here. "cookie:
// a=1" becomes "cookie: (hidden)", keeping the name as it was written; a status line has no colon
// and comes back unchanged.
std::string MaskedLine(std::string_view line) {
    std::string_view name, value;
    if (SplitHeader(line, &name, &value) &&
        (EqualsNoCase(name, "Authorization") || EqualsNoCase(name, "Proxy-Authorization") ||
         EqualsNoCase(name, "Cookie") || EqualsNoCase(name, "Set-Cookie")))
        return std::string(name) + ": (hidden)";
    if (line.size() > 5 && EqualsNoCase(line.substr(0, 5), "PASS ")) return "PASS (hidden)";
    return std::string(line);
}

// The cookies live in the share, not in a handle. libcurl calls the lock functions around its use
// of the shared data, which lets connections on different threads use one jar.
class CurlCookieJar final : public CookieJar {
public:
    CurlCookieJar() : share_(curl_share_init()), handle_(curl_easy_init()) {
        if (!ok()) return;
        // The lock functions and their data go in before Attach(): libcurl refuses to change a
        // share that a handle already uses.
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlCookieJar::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlCookieJar::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        Attach(handle_);
    }
    ~CurlCookieJar() override {
        // The handle goes first, because libcurl will not free a share that is still attached to a
        // handle.
        if (handle_) curl_easy_cleanup(handle_);
        if (share_) curl_share_cleanup(share_);
    }
    // The share holds `this` as its lock data, so the object must stay at the address where it was
    // built.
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
            // The option needs a terminated string, which a view into the text is not. libcurl
            // copies it, so the temporary may die here.
            curl_easy_setopt(handle_, CURLOPT_COOKIELIST, std::string(line).c_str());
        });
    }
    bool Save(const std::string& path, Error* error) override;

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        // The kind of access is ignored: shared reads lock as exclusively as writes do.
        static_cast<CurlCookieJar*>(self)->locks_[data % kLocks].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CurlCookieJar*>(self)->locks_[data % kLocks].unlock();
    }

    // One mutex for each kind of shared data, so holding one kind does not block another.
    static constexpr int kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* share_;
    CURL* handle_;  // reads and writes the jar outside any connection
    std::mutex locks_[kLocks];
};

// Writes the cookies as libcurl lists them, one Netscape line each, which Load() can read back. An
// empty jar still gives a file with the heading line alone.
bool CurlCookieJar::Save(const std::string& path, Error* error) {
    curl_slist* cookies = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_COOKIELIST, &cookies);
    std::string text = "# Netscape HTTP Cookie File\n";
    for (curl_slist* c = cookies; c; c = c->next) text.append(c->data).append("\n");
    // The list is a copy that belongs to the caller; freeing a null list, as from an empty jar,
    // does nothing.
    curl_slist_free_all(cookies);
    Error failure;
    // Cookies can stand in for a login, so only the owner may read the file.
    if (platform::ReplaceFile(path, text, 0600, &failure)) return true;
    return platform::Fail(error, ErrorCode::System, strings::SystemErrorText(failure.system),
                          failure.system);
}

namespace {

// The header lines of a sent request, credentials and cookies hidden so the list may be
// logged.
std::vector<std::string> SentLines(std::string_view block) {
    std::vector<std::string> lines;
    ForEachLine(block, [&](std::string_view line) { lines.push_back(MaskedLine(line)); });
    return lines;
}

// Content-Length values that disagree, in several headers or in one list, leave the end of
// the body unknown: such an answer is not a file to save.
bool LengthsDisagree(const std::vector<std::pair<std::string, std::string>>& headers) {
    // The first piece found is the yardstick for the rest, compared as text: "5, 5" agrees, "5, 6"
    // does not, and neither do "5" and "05". It is a view into `headers`, which outlives it.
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
    // 300 and 304 are left out, so they count as answers even when they carry a Location.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Credentials {
    std::string user, password;
    // A user without a password, or the reverse, still counts as a login.
    bool present() const { return !user.empty() || !password.empty(); }
};

// The stream's callbacks capture `this`, so a request must not move once built.
class CurlHttpRequest final : public HttpRequest {
public:
    CurlHttpRequest(std::shared_ptr<Channel> channel, std::string url, std::string verb,
                    uint32_t flags, long http_version, Credentials credentials,
                    std::shared_ptr<const NetrcFile> netrc)
        : stream_(
              std::move(channel), [this](std::string_view line) { OnHeaderLine(line); },
              [this](std::string_view block) { sent_ = SentLines(block); }),
          url_(std::move(url)),
          verb_(std::move(verb)),
          flags_(flags),
          http_version_(http_version),
          credentials_(std::move(credentials)),
          netrc_(std::move(netrc)) {}
    // Detach() may still run the callbacks, which write to the members, so it has to happen here
    // while all of those exist.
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
    std::shared_ptr<const NetrcFile> netrc_;  // null: no logins from a .netrc
    std::optional<std::string> user_agent_;   // replaces the session's agent when set
    // Holds a name once, whatever its case; User-Agent goes to user_agent_ instead.
    std::vector<std::pair<std::string, std::string>> added_;
    curl_slist* header_list_ = nullptr;
    // The answer: the headers of the block being read, then those of the final one.
    std::vector<std::pair<std::string, std::string>> headers_;
    int block_status_ = 0;
    int status_ = 0;
    bool final_ = false;
    // Set when a 401 has been passed over, so that a second one is taken as the answer.
    bool challenged_ = false;
    // Replaced with each header block that goes out, so after a redirection it shows the last
    // request.
    std::vector<std::string> sent_;
};

// With add_if_new a header already present wins; otherwise the new value replaces the old in
// place. After "Accept: a", adding "accept: b" leaves either "Accept: a" or "Accept: b", never two
// lines. Lines that are not headers are dropped.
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

// The handle is shared with the connection's other requests and remembers its options, so even
// defaults and nulls are set here; otherwise a value from an earlier request would leak into this
// one.
void CurlHttpRequest::Configure() {
    CURL* easy = stream_.easy();
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, http_version_);
    // Has to come before CURLOPT_NOBODY: setting it turns NOBODY off again, and a HEAD request
    // would then go out as GET.
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, verb_ == "HEAD" ? 1L : 0L);
    bool plain = verb_ == "GET" || verb_ == "HEAD";
    // GET and HEAD use libcurl's own methods. HEAD as a custom word would leave libcurl waiting
    // for a body that never comes. Another verb only replaces the word on the request line; no
    // body is set up for it.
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
    // With more than one method allowed, libcurl first asks without credentials and chooses after
    // the server's 401. IsFinalBlock() passes over that first 401 for this reason.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(easy, CURLOPT_NETRC,
                     netrc_ ? long{CURL_NETRC_OPTIONAL} : long{CURL_NETRC_IGNORED});
    curl_easy_setopt(easy, CURLOPT_NETRC_FILE, netrc_ ? netrc_->path().c_str() : nullptr);
    // The handle points at the freed list until the new one is set below, so no transfer of this
    // request may run in between.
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

// Detaching comes first, as Configure() changes options and frees the header list that a transfer
// still running from an earlier Send() would use.
bool CurlHttpRequest::Send(Error* error) {
    stream_.Detach();
    ResetAnswer();
    Configure();
    // A connection attempt that is retried must not inherit headers or flags from the failed one,
    // hence the reset as the restart step.
    bool ok = stream_.Start([this] { return final_ || stream_.body_started(); },
                            [this] { ResetAnswer(); }, error);
    // A redirection to a protocol that is not allowed ends with this code. When the Referer
    // narrowed the choice to https, the more specific text replaces libcurl's.
    if (!ok && error && error->system == CURLE_UNSUPPORTED_PROTOCOL && NamesSecurePage())
        error->detail = strings::Load(9506);
    if (!ok) return false;
    // The stream can be ready with no block marked final. If the .netrc has no login for the host,
    // its 401 is passed over in expectation of a retry, yet libcurl delivers that answer's body.
    // The status then comes from libcurl, and headers_ already holds the last block.
    if (!final_) {
        final_ = true;
        long code = 0;
        curl_easy_getinfo(stream_.easy(), CURLINFO_RESPONSE_CODE, &code);
        status_ = static_cast<int>(code);
    }
    if (LengthsDisagree(headers_)) {
        stream_.Abort();
        return platform::Fail(error, ErrorCode::Format,
                              "サーバーの応答の Content-Length が矛盾しています");
    }
    return true;
}

// Which header block is the answer: not an interim 1xx, not a redirection that libcurl is
// about to follow, not the first 401 while libcurl still has credentials to offer.
bool CurlHttpRequest::IsFinalBlock(int status) {
    if (status >= 100 && status < 200) return false;
    // Without a Location libcurl has nowhere to go, so such a 302 is itself the answer.
    if (!(flags_ & kFlagNoAutoRedirect) && IsRedirect(status) && Header("Location")) return false;
    // With a login, 401 then 200 ends at the 200, and 401 then 401 ends at the second 401, which
    // means the login was refused.
    if (status == 401 && (credentials_.present() || netrc_) && !challenged_) {
        challenged_ = true;
        return false;
    }
    return true;
}

void CurlHttpRequest::OnHeaderLine(std::string_view raw) {
    if (final_) return;  // trailers of a chunked body
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A status line opens a new block, so headers of an interim answer, a redirection or a
    // challenge are dropped here. "HTTP/1.1 404 Not Found" gives 404; a line without a space gives
    // 0.
    if (line.substr(0, 5) == "HTTP/") {
        headers_.clear();
        size_t space = line.find(' ');
        block_status_ = space == std::string_view::npos ? 0 : std::atoi(line.data() + space + 1);
        return;
    }
    // The empty line closes a block, and by now its headers are complete, which the Location check
    // in IsFinalBlock() relies on.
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
    // Searched from the back, so the last of several headers with the same name wins.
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
        // Any version text other than "HTTP/1.0" asks for 1.1.
        long http_version = version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
        // The request gets its own copy of the login and a share in the .netrc, so a later
        // UseNetrc() affects only requests opened after it.
        return std::make_unique<CurlHttpRequest>(channel_, base_ + EncodeForWire(object),
                                                 std::string(verb), flags, http_version,
                                                 credentials_, netrc_);
    }
    void UseCookies(std::shared_ptr<CookieJar> jar) override {
        // Only jars of this layer exist.
        channel_->cookies = std::static_pointer_cast<CurlCookieJar>(std::move(jar));
        if (channel_->cookies) channel_->cookies->Attach(channel_->easy);
    }
    void UseNetrc(std::shared_ptr<const NetrcFile> netrc) override { netrc_ = std::move(netrc); }

private:
    std::shared_ptr<Channel> channel_;
    std::string base_;  // scheme://host:port
    Credentials credentials_;
    std::shared_ptr<const NetrcFile> netrc_;
};

}  // namespace

std::unique_ptr<HttpConnection> NewHttpConnection(std::shared_ptr<Channel> channel,
                                                  std::string base, std::string user,
                                                  std::string password) {
    return std::make_unique<CurlHttpConnection>(std::move(channel), std::move(base),
                                                Credentials{std::move(user), std::move(password)});
}

// Takes over the descriptor. libcurl accepts only a file name, and this path names the open
// descriptor; it works only while that stays open, which is why requests share ownership of the
// object.
NetrcFile::NetrcFile(int fd) : fd_(fd), path_("/proc/self/fd/" + std::to_string(fd)) {}

NetrcFile::~NetrcFile() {
    ::close(fd_);
}

std::shared_ptr<CookieJar> OpenCookieJar(std::string_view netscape_text, Error* error) {
    // Must precede the jar's constructor, whose curl_easy_init() would otherwise set up the
    // library itself, outside the once-only guard.
    GlobalInit();
    auto jar = std::make_shared<CurlCookieJar>();
    if (!jar->ok()) {
        platform::Fail(error, ErrorCode::Network, LibraryText(CURLE_OUT_OF_MEMORY),
                       CURLE_OUT_OF_MEMORY);
        return nullptr;
    }
    jar->Load(netscape_text);
    return jar;
}

}  // namespace engine::inet

#include "extract/html_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "engine/internet.h"
#include "engine/session.h"
#include "engine/status_text.h"
#include "extract/page_text.h"
#include "platform/sync.h"
#include "strings/string_table.h"

using engine::PasswordQuestion;
using engine::Prompter;
using engine::StatusText;

namespace extract {

// What a job and its worker thread share. The job may drop its reference at any time
// (abandonment, destruction); the thread keeps the object alive until it ends.
struct HtmlFetchShared {
    std::mutex lock;
    std::condition_variable idle;
    CHtmlDownInfo* job = nullptr;  // null once the job gave up on the worker
    HtmlFetchOwner* owner = nullptr;
    int owner_calls = 0;  // questions in progress; abandonment waits for them
    engine::inet::Transfer* transfer = nullptr;  // the open request, aborted on abandonment
    platform::Event stop{platform::Event::Reset::Manual, false};
    platform::Event done{platform::Event::Reset::Manual, false};

    // UI thread.
    void Abandon() {
        stop.Set();
        std::unique_lock guard(lock);
        job = nullptr;
        if (transfer) transfer->Abort();
        idle.wait(guard, [this] { return owner_calls == 0; });
    }
};

namespace {

constexpr size_t kChunkBytes = 2048;
constexpr auto kStopWait = std::chrono::milliseconds(3000);

const char kNotHttpText[] = "指定されたURLはHTTPサービスではありません";
const char kBadUrlText[] = "指定されたURLが異常です";
const char kNoMemoryText[] = "バッファー用メモリを確保できませんでした";
const char kInternalErrorText[] = "内部エラーのため読み込みを中止しました";

// The worker's own copy of its inputs and the state of one fetch (worker thread only).
struct FetchWork {
    std::string page_url, user, password;
    int retry_count = 0;
    engine::inet::Session* session = nullptr;

    FetchResult result = FetchResult::Ok;
    std::string error_text;
    bool have_document = false;
    std::string raw;
    platform::MappedFile mapped;  // a local file's bytes, in place of raw
    std::string content_type;
};

std::string HttpErrorText(const std::string& detail) {
    return "HTTPエラー: " + detail;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file URL with its "%XX" escapes decoded.
std::string PercentDecoded(const std::string& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        const int high = path[i] == '%' && i + 2 < path.size() ? HexValue(path[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(path[i + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(path[i]);
        }
    }
    return out;
}

// A regular file is mapped as it stands: a 50 MB page needs no memory of its own and no
// copy. Anything else is read, block by block.
void ReadLocalFile(const std::string& path, FetchWork& w) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        w.result = FetchResult::FileFailed;
        w.error_text = strings::SystemErrorText(errno);
        return;
    }
    struct stat info {};
    const size_t size =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
    if (size > kMaxPageBytes) {
        ::close(fd);
        w.result = FetchResult::NoMemory;
        w.error_text = kNoMemoryText;
        return;
    }
    // A file the system will not map is read instead: why it would not is no matter.
    if (size > 0 && w.mapped.Map(fd, size, nullptr)) {
        ::close(fd);
        w.have_document = true;
        return;
    }
    ssize_t got = 0;
    try {
        char block[65536];
        while ((got = ::read(fd, block, sizeof block)) > 0) {
            if (w.raw.size() + static_cast<size_t>(got) > kMaxPageBytes) throw std::bad_alloc();
            w.raw.append(block, static_cast<size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        std::string().swap(w.raw);
        w.result = FetchResult::NoMemory;
        w.error_text = kNoMemoryText;
        return;
    }
    const int read_errno = errno;
    ::close(fd);
    if (got < 0) {
        std::string().swap(w.raw);
        w.result = FetchResult::FileFailed;
        w.error_text = strings::SystemErrorText(read_errno);
        return;
    }
    w.have_document = true;
}

// The resource line of the password question: "realm (host)" when the challenge quotes a
// realm, else the host.
std::string PasswordResource(const std::string& challenge, const std::string& host) {
    const size_t first = challenge.find('"');
    const size_t last = challenge.rfind('"');
    if (first == std::string::npos || first == last) return host;
    return challenge.substr(first + 1, last - first - 1) + " (" + host + ")";
}

// The open request, where abandonment finds it to abort it. Declared after the request,
// so the request is unregistered before it goes, also when an exception unwinds.
class WatchedTransfer {
public:
    WatchedTransfer(HtmlFetchShared& shared, engine::inet::Transfer* transfer) : s_(shared) {
        Set(transfer);
    }
    ~WatchedTransfer() { Set(nullptr); }
    WatchedTransfer(const WatchedTransfer&) = delete;
    WatchedTransfer& operator=(const WatchedTransfer&) = delete;

private:
    void Set(engine::inet::Transfer* transfer) {
        std::lock_guard guard(s_.lock);
        s_.transfer = transfer;
    }
    HtmlFetchShared& s_;
};

class HttpFetch {
public:
    HttpFetch(HtmlFetchShared& shared, FetchWork& work, const engine::inet::UrlParts& url)
        : s_(shared), w_(work), url_(url) {}

    void Run() {
        const uint32_t flags =
            engine::inet::kFlagReload | engine::inet::kFlagKeepConnection |
            (url_.service == engine::inet::Service::Https ? uint32_t{engine::inet::kFlagSecure}
                                                          : 0u);
        bool auth_tried = false;
        for (bool reconnect = true; reconnect;) {
            reconnect = false;
            platform::Error error;
            auto connection = w_.session->ConnectHttp(url_.service, url_.host, url_.port, w_.user,
                                                      w_.password, &s_.stop, &error);
            if (!connection) {
                Fail(FetchResult::ConnectFailed, HttpErrorText(error.detail));
                return;
            }
            for (int retries = 0;;) {
                if (s_.stop.IsSet()) {
                    w_.result = FetchResult::Stopped;
                    return;
                }
                auto request = connection->OpenRequest("GET", url_.object, flags);
                if (!request) {
                    Fail(FetchResult::RequestFailed, HttpErrorText("要求を作れません"));
                    return;
                }
                const WatchedTransfer watched(s_, request.get());
                const int status = Send(*request);
                if (status < 0) return;
                if (status == 401 && !auth_tried) {
                    auth_tried = true;
                    if (AskCredentials(*request)) {
                        reconnect = true;
                        break;
                    }
                }
                if (status == 200) {
                    Fail(FetchResult::Ok, "");  // a busy answer before this one is no failure
                    ReadBody(*request);
                    return;
                }
                Fail(FetchResult::Status, FetchStatusText(status));
                if (status != 503 || ++retries > w_.retry_count) return;
            }
        }
    }

private:
    void Fail(FetchResult result, std::string text) {
        w_.result = result;
        w_.error_text = std::move(text);
    }

    // Sends the request; answers the status (500 when none could be read), or -1 after
    // setting the result (stopped, failed).
    int Send(engine::inet::HttpRequest& request) {
        request.AddHeaders(engine::inet::ExtraHeaderLine(), true);
        platform::Error error;
        const bool sent = request.Send(&error);
        if (s_.stop.IsSet()) {
            w_.result = FetchResult::Stopped;
            return -1;
        }
        if (!sent) {
            Fail(FetchResult::RequestFailed, HttpErrorText(error.detail));
            return -1;
        }
        length_ = -1;
        if (auto text = request.Header("Content-Length")) {
            char* end = nullptr;
            const long long value = std::strtoll(text->c_str(), &end, 10);
            if (end != text->c_str() && value >= 0) length_ = value;
        }
        w_.content_type = request.Header("Content-Type").value_or("");
        const int status = request.StatusCode();
        return status == 0 ? 500 : status;
    }

    bool AskCredentials(engine::inet::HttpRequest& request) {
        PasswordQuestion question;
        question.resource =
            PasswordResource(request.Header("WWW-Authenticate").value_or(""), url_.host);
        if (AskOwner(question) != engine::msgbox::kIdOk) return false;
        w_.user = question.user;
        w_.password = question.password;
        return true;
    }

    // The question goes to the owner only while the job still holds on to the worker;
    // abandonment waits until the call is over, also when it throws.
    int AskOwner(PasswordQuestion& question) {
        {
            std::lock_guard guard(s_.lock);
            if (!s_.job) return engine::msgbox::kIdCancel;
            ++s_.owner_calls;
        }
        struct Leave {
            HtmlFetchShared& s;
            ~Leave() {
                {
                    std::lock_guard guard(s.lock);
                    --s.owner_calls;
                }
                s.idle.notify_all();
            }
        } leave{s_};
        return s_.owner->AskPassword(question, s_.stop);
    }

    // A socket's short read is no end of the body: reading goes on until the length is
    // reached or a read answers 0.
    void ReadBody(engine::inet::HttpRequest& request) {
        w_.raw.clear();
        // One allocation for a body of known length.
        if (length_ >= 0 && static_cast<uint64_t>(length_) <= kMaxPageBytes) {
            w_.raw.reserve(static_cast<size_t>(length_));
        }
        char chunk[kChunkBytes];
        while (length_ < 0 || static_cast<int64_t>(w_.raw.size()) < length_) {
            platform::Error error;
            const int64_t got = request.Read(chunk, sizeof chunk, &error);
            if (got < 0 && !s_.stop.IsSet()) {
                w_.raw.clear();
                Fail(FetchResult::RequestFailed, HttpErrorText(error.detail));
                return;
            }
            if (got > 0) {
                if (w_.raw.size() + static_cast<size_t>(got) > kMaxPageBytes) {
                    w_.raw.clear();
                    Fail(FetchResult::NoMemory, kNoMemoryText);
                    return;
                }
                w_.raw.append(chunk, static_cast<size_t>(got));
            }
            if (s_.stop.IsSet()) {
                w_.result = FetchResult::Stopped;
                break;
            }
            if (got <= 0) break;
        }
        w_.have_document = true;
    }

    HtmlFetchShared& s_;
    FetchWork& w_;
    const engine::inet::UrlParts& url_;
    int64_t length_ = -1;
};

void Fetch(HtmlFetchShared& shared, FetchWork& w) {
    engine::inet::UrlParts url;
    if (!engine::inet::CrackUrl(w.page_url, &url)) url.service = engine::inet::Service::Other;
    if (url.service == engine::inet::Service::File) {
        ReadLocalFile(PercentDecoded(url.object), w);
        return;
    }
    if (url.service != engine::inet::Service::Http && url.service != engine::inet::Service::Https) {
        w.result = FetchResult::NotHttp;
        w.error_text = kNotHttpText;
        return;
    }
    if (url.host.empty()) {
        w.result = FetchResult::BadUrl;
        w.error_text = kBadUrlText;
        return;
    }
    HttpFetch(shared, w, url).Run();
}

// Inside a catch block: what the fetch or the decoding threw becomes the job's error.
void FailByException(FetchWork& w) {
    std::string().swap(w.raw);  // the page's memory, which the texts below may need
    w.have_document = false;
    try {
        throw;
    } catch (const std::exception& e) {
        const bool memory =
            dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e);
        w.result = memory ? FetchResult::NoMemory : FetchResult::RequestFailed;
        w.error_text = memory
                           ? std::string(kNoMemoryText)
                           : HttpErrorText(std::string(kInternalErrorText) + " [" + e.what() + "]");
    } catch (...) {
        w.result = FetchResult::RequestFailed;
        w.error_text = HttpErrorText(kInternalErrorText);
    }
}

// Worker thread: hands the outcome to the job and posts, unless the job gave up on it.
// Only moves under the lock, so nothing here runs out of memory but the owner's queue.
void Finish(HtmlFetchShared& shared, FetchWork& w, extract::PageText page) {
    std::lock_guard guard(shared.lock);
    CHtmlDownInfo* job = shared.job;
    if (!job) return;
    job->result_code = w.result;
    job->error_text = std::move(w.error_text);
    job->user_name = std::move(w.user);
    job->password = std::move(w.password);
    job->TakeDocument(std::move(page));
    shared.done.Set();
    try {
        shared.owner->Post(WM_HTML_FETCH_DONE, w.result, job);
    } catch (...) {
        // The owner could not queue the message; the job holds the outcome all the same.
    }
}

// Nothing may leave the thread: an exception there would end the whole program.
void RunWorker(std::shared_ptr<HtmlFetchShared> shared, FetchWork work) {
    extract::PageText page;
    try {
        Fetch(*shared, work);
        if (work.have_document) {
            extract::PageBytes bytes = work.mapped.empty()
                                           ? extract::PageBytes(std::move(work.raw))
                                           : extract::PageBytes(std::move(work.mapped));
            page = extract::DecodePage(std::move(bytes), work.content_type);
        }
    } catch (...) {
        FailByException(work);
    }
    Finish(*shared, work, std::move(page));
    shared->done.Set();
}

}  // namespace

std::string FetchStatusText(int status) {
    switch (status) {
        case 400:
            return "HTTPエラー: 不適切な要求です。";
        case 404:
            return "HTTPエラー: 要求された URL が見つかりません。";
        case 405:
            return "HTTPエラー: サーバーは要求された方式をサポートしていません。";
        case 500:
            return "HTTPエラー: 原因不明のサーバー エラー。";
        case 503:
            return "HTTPエラー: サーバー容量の限界です。";
        default: {
            char code[16];
            std::snprintf(code, sizeof code, "%3d", status);
            return std::string("HTTPエラー: CODE=") + code + " [" + StatusText(status) + "]";
        }
    }
}

CHtmlDownInfo::~CHtmlDownInfo() {
    if (fetching()) worker_->Abandon();
}

void CHtmlDownInfo::StartFetch(HtmlFetchOwner* fetch_owner, engine::inet::Session* session) {
    owner = fetch_owner;
    result_code = FetchResult::Ok;
    error_text.clear();
    SetDocument("", false);
    worker_ = std::make_shared<HtmlFetchShared>();
    worker_->job = this;
    worker_->owner = fetch_owner;
    FetchWork work;
    work.page_url = page_url;
    work.user = user_name;
    work.password = password;
    work.retry_count = retry_count;
    work.session = session;
    std::thread(RunWorker, worker_, std::move(work)).detach();
}

void CHtmlDownInfo::StopFetch() {
    if (!fetching()) return;
    worker_->stop.Set();
    if (!worker_->done.Wait(kStopWait)) worker_->Abandon();
    worker_.reset();
}

bool CHtmlDownInfo::fetching() const {
    return worker_ && !worker_->done.IsSet();
}

void HtmlFetchQueue::Post(unsigned message, FetchResult result, CHtmlDownInfo* job) {
    if (message == WM_HTML_FETCH_DONE) queue_.Post({result, job});
}

int HtmlFetchQueue::AskPassword(PasswordQuestion& question, const platform::Event& stop) {
    return queue_.Send(
        &question, [&stop] { return stop.IsSet(); }, engine::msgbox::kIdCancel);
}

bool HtmlFetchQueue::DispatchOne(Prompter& prompter, const DoneHandler& on_done,
                                 std::chrono::milliseconds timeout) {
    return queue_.DispatchOne(
        [&](PasswordQuestion*& question) { return prompter.AskPassword(*question); },
        [&](Done& done) { on_done(done.result, done.job); }, timeout);
}

}  // namespace extract

// The transfers of the libcurl layer: one pulled stream at a time on a connection's handles.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/internet_curl.h"
#include "strings/string_table.h"

namespace engine::inet {
namespace {

using platform::Error;
using platform::ErrorCode;

// Turns the data libcurl pushes into a stream that the caller pulls from. Start() attaches the
// stream to the channel's handles and pumps the transfer until the caller's condition holds;
// Read() takes what is buffered and pumps for the rest, while the callbacks fill the buffer. No
// thread drives the transfer between those calls. A channel has one easy handle, so attaching a
// stream ends the one before it. Stops are noticed in the pump and in the callbacks, and Finish()
// records the outcome that Fail() reports.
constexpr int kPollMilliseconds = 50;
// What the write callback keeps beyond the reader's demand before it pauses the transfer.
constexpr size_t kBufferLimit = 256 * 1024;

}  // namespace

// Every stream holds the channel, so none is attached any more.
Channel::~Channel() {
    // This body runs before the members are destroyed, so the cookie jar the channel holds is
    // still there when the handle lets go of its share.
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
}

// The callbacks and their data are set each time because the handle may last have served another
// stream. If adding the handle fails, the stream is finished but not attached, and the next Pump()
// returns false at once.
void Stream::Attach() {
    Channel& ch = *channel_;
    if (ch.attached && ch.attached != this) ch.attached->Detach();
    finished_ = paused_ = body_started_ = failure_reported_ = abandoning_ = false;
    result_ = CURLE_OK;
    result_text_.clear();
    buffer_.clear();
    buffer_start_ = 0;
    // CollectDone() reports this text, so a message left from an earlier transfer must not
    // survive.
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
        // A paused transfer would not call the write callback, and so could not be ended through
        // it.
        Unpause();
        // Bounds the wait to 20 rounds of at most 10 ms, about 200 ms; after that the transfer is
        // given up as aborted.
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

// May run twice for one transfer, and the last call wins: Pump() uses this after Detach() to
// replace whatever code the forced end produced.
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
    return platform::Fail(error, cancelled_ ? ErrorCode::Cancelled : ErrorCode::Network,
                          result_text_, result_);
}

void Stream::Unpause() {
    if (!paused_) return;
    // Cleared before the call, as curl_easy_pause() may run OnWrite() at once, and that may pause
    // again.
    paused_ = false;
    curl_easy_pause(channel_->easy, CURLPAUSE_CONT);
}

// Runs the transfer until `until` holds or it ends; false when it ended with a failure or
// was stopped.
bool Stream::Pump(const std::function<bool()>& until) {
    for (;;) {
        // Tested before the end of the transfer, so data that came just before a failure still
        // satisfies the caller. A clean end also returns true without the condition holding, so
        // callers must check for themselves.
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

// Decides what Start() may retry: only failures from before the request could go out, so no
// request is repeated that the server may have seen. A stall while awaiting the answer has a
// pretransfer time above 0 and is final.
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
        // Sleeps in short slices so a stop is seen soon: 120 ms becomes about 50, 50 and 20.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            left, std::chrono::milliseconds(kPollMilliseconds)));
    }
    return false;
}

bool Stream::Start(const std::function<bool()>& ready, const std::function<void()>& restart,
                   Error* error) {
    // The setting counts attempts, not repeats: 3 means three tries with two waits, and 0 still
    // gives one try.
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
    // Bytes are consumed by moving the start; the storage is reset once all are taken.
    if (buffer_start_ == buffer_.size()) {
        buffer_.clear();
        buffer_start_ = 0;
    }
    return n;
}

int64_t Stream::Read(char* buffer, size_t size, Error* error) {
    // Reading before Start(), or again after a failure was reported, fails instead of looking like
    // the end of the body.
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
            // Bytes received before a failure are delivered first: if 40 of 100 arrive, this call
            // returns 40 and the next returns -1. After a stop they are dropped.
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
    // Taking fewer bytes than offered makes libcurl fail the transfer with a write error.
    if (s->Stopped()) return 0;
    size_t n = size * count;
    s->body_started_ = true;
    if (s->Buffered() >= kBufferLimit) {
        s->paused_ = true;
        // Nothing was taken from this chunk; libcurl keeps it and offers it again after the pause.
        return CURL_WRITEFUNC_PAUSE;
    }
    // Moves the rest forward only once half the buffer is consumed, so the copying stays small
    // against the bytes read.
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
    // Called even when no data flows, so a stop also ends a silent transfer; nonzero makes libcurl
    // abort.
    return static_cast<Stream*>(self)->Stopped() ? 1 : 0;
}

int Stream::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* s = static_cast<Stream*>(self);
    // The sink gets the block unmasked and must hide secrets itself; the trace below masks each
    // line.
    if (type == CURLINFO_HEADER_OUT) s->sent_sink_({data, size});
    const auto& trace = s->channel_->config.options.trace;
    if (trace && (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN)) {
        const char* direction = type == CURLINFO_HEADER_OUT ? "> " : "< ";
        ForEachLine({data, size},
                    [&](std::string_view line) { trace(direction + MaskedLine(line)); });
    }
    return 0;
}

}  // namespace engine::inet

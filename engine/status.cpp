/*
 * Sorts an HTTP status into an answer class and carries out the busy and error outcomes on the
 * worker. BusyRetry and ReportStatusError both close the request first and then put the failure to
 * NotifyJobError; when that answers false they return false without a log cell or the error flag.
 * A busy answer differs in that it is counted, and may be waited out, before it becomes an error.
 */
#include "engine/status.h"

#include <algorithm>
#include <ctime>

#include "engine/status_text.h"
#include "engine/worker.h"

namespace engine {

AnswerClass ClassifyStatus(uint32_t status, bool first_request, bool redirection_disabled) {
    if (status == 401 && first_request) return AnswerClass::Password;
    // Tested before the general error range, since all three would otherwise fall under 300 and up
    // and never be retried.
    if (status == 503 || status == 429 || (status == 302 && redirection_disabled)) {
        return AnswerClass::Busy;
    }
    if (status >= 300) return AnswerClass::Error;
    return AnswerClass::Success;
}

// "120" gives 120 seconds, "900" is cut to 300, and a date 45 seconds after `now` gives 45. Text
// that is neither digits nor a date leaves 0, and a date already past goes negative and is raised
// to 0.
std::chrono::seconds RetryAfterWait(const std::optional<std::string>& retry_after, int64_t now) {
    if (!retry_after || retry_after->empty()) return std::chrono::seconds{0};
    const std::string& text = *retry_after;
    int64_t seconds = 0;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Digits beyond the cap need not be read.
        for (char c : text.substr(0, 7)) seconds = seconds * 10 + (c - '0');
        if (text.size() > 7) seconds = kMaxRetryAfter.count();
    } else if (std::optional<int64_t> date = inet::ParseHttpDate(text)) {
        seconds = *date - now;
    }
    return std::chrono::seconds{std::clamp<int64_t>(seconds, 0, kMaxRetryAfter.count())};
}

namespace {

// The server named its own pause before the next attempt.
std::chrono::seconds ServerWait(Worker& worker, uint32_t status) {
    const inet::HttpRequest* request = worker.job().http_request.get();
    if (!request || (status != 503 && status != 429)) return std::chrono::seconds{0};
    return RetryAfterWait(request->Header("Retry-After"), static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace

bool BusyRetry(Worker& worker, uint32_t status) {
    CDownloadInfo& info = worker.info();
    // Reads the header of the answer, so it comes before the request is closed.
    const std::chrono::seconds wait = ServerWait(worker, status);
    worker.CloseRequest();
    // Counted before the comparison: with a retry count of 3, the first three busy answers return
    // true and the fourth is reported.
    const int32_t retry = ++worker.job().busy_retry_count;
    if (retry <= worker.run().retry_count) {
        worker.AppendMessageCell(Printf("CODE=%uによるリトライ%d回目", status, retry));
        worker.AppendRetryRow();
        // A cancel during the wait is seen at the top of the repeated request.
        if (wait.count() > 0) worker.WaitBeforeRetry(wait);
        return true;
    }
    if (!worker.NotifyJobError(
            Printf("%s: エラー発生 CODE=%3u", worker.shown_url().c_str(), status))) {
        return false;
    }
    info.message = Printf("エラー CODE=%3u", status);
    worker.AppendMessageCell(info.message);
    worker.SetError();
    return false;
}

bool ReportStatusError(Worker& worker, uint32_t status) {
    CDownloadInfo& info = worker.info();
    worker.CloseRequest();
    if (!worker.NotifyJobError(
            Printf("%s: エラー発生 CODE=%3u", worker.shown_url().c_str(), status))) {
        // False even for a 404, so a true result also means that the error was recorded.
        return false;
    }
    info.message = Printf("エラー CODE=%3u [%s]", status, StatusText(static_cast<int>(status)));
    worker.AppendMessageCell(info.message);
    worker.SetError();
    return status == 404;
}

}  // namespace engine

#include "engine/status.h"

#include "engine/status_text.h"
#include "engine/worker.h"

namespace engine {

AnswerClass ClassifyStatus(uint32_t status, bool first_request, bool redirection_disabled) {
    if (status == 401 && first_request) return AnswerClass::Password;
    if (status == 503 || (status == 302 && redirection_disabled)) return AnswerClass::Busy;
    if (status >= 300) return AnswerClass::Error;
    return AnswerClass::Success;
}

bool BusyRetry(Worker& worker, uint32_t status) {
    CDownloadInfo& info = worker.info();
    worker.CloseRequest();
    ++info.busy_retry_count;
    if (info.busy_retry_count <= worker.run().retry_count) {
        worker.AppendMessageCell(
            Printf("CODE=%uによるリトライ%d回目", status, info.busy_retry_count));
        worker.AppendRetryRow();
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
        return false;
    }
    info.message = Printf("エラー CODE=%3u [%s]", status, StatusText(static_cast<int>(status)));
    worker.AppendMessageCell(info.message);
    worker.SetError();
    return status == 404;
}

}  // namespace engine

/*
 * Decides whether an existing local file can be continued and checks it against the remote file
 * before the transfer starts at the offset. DecideResume picks the offset, OpenForResume reads the
 * local head, and one of the two Negotiate functions compares that head with the remote one; these
 * steps share one ResumeState and have to run in this order. A mismatch or an unfit answer during
 * the negotiation ends in GiveUp, with the cause in the note.
 */
#include "engine/resume.h"

#include <cctype>
#include <charconv>
#include <cinttypes>

#include "engine/local_file.h"
#include "engine/status.h"
#include "engine/worker.h"
#include "platform/text.h"

namespace engine {

using platform::Trim;

ResumeState DecideResume(int64_t existing_size) {
    ResumeState state;
    // Integer division rounds down to a whole block: with blocks of 2048 bytes, 5000 gives offset
    // 4096, and 2047 gives 0, which is no candidate.
    int64_t offset = existing_size / static_cast<int64_t>(kBlockSize) * kBlockSize;
    if (offset <= 0) return state;
    state.candidate = true;
    state.offset = offset;
    state.check_length = offset < kResumeCheckLength ? offset : kResumeCheckLength;
    return state;
}

bool OpenForResume(const std::string& path, ResumeState* state, LocalFile* file,
                   platform::Error* error) {
    if (!OpenExistingLocalFile(path, file, error)) return false;
    state->head.resize(static_cast<size_t>(state->check_length));
    int64_t read = ReadLocalHead(file->get(), state->head.data(), state->head.size());
    // A file now shorter than check_length gives a short read and falls through to the fresh
    // download, which still returns true because the file is open.
    if (read == state->check_length &&
        ::fseeko(file->get(), static_cast<off_t>(state->offset), SEEK_SET) == 0) {
        return true;
    }
    // A fresh download then, whose first bytes replace the file's.
    state->candidate = false;
    state->offset = 0;
    state->check_length = 0;
    state->head.clear();
    return true;
}

namespace {

// A decimal number that is the whole of the text.
std::optional<int64_t> ParseDecimal(std::string_view text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" fails the end check; a value
    // beyond int64_t sets ec, and "-5" parses but is refused as negative.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int64_t> ParseContentLength(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return ParseDecimal(Trim(*value));
}

bool ServesRangeFrom(const inet::HttpRequest& answer, int64_t offset) {
    if (answer.StatusCode() != 206) return false;
    std::optional<std::string> range = answer.Header("Content-Range");
    if (!range) return false;
    std::string_view text = Trim(*range);
    constexpr std::string_view kUnit = "bytes";
    if (text.size() < kUnit.size()) return false;
    for (size_t i = 0; i < kUnit.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kUnit[i]) return false;
    }
    text = Trim(text.substr(kUnit.size()));
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    std::optional<int64_t> first = ParseDecimal(Trim(text.substr(0, dash)));
    return first && *first == offset;
}

namespace {

enum class RangeAnswer { Served, Retry, Error };

// The check and range answers: busy answers are asked again, every other status from 300
// up ends the job (a 401 and a 404 included).
RangeAnswer ClassifyRangeAnswer(Worker& worker) {
    uint32_t status = static_cast<uint32_t>(worker.job().http_request->StatusCode());
    // A status of 0 is classified and reported as 500.
    if (status == 0) status = 500;
    switch (ClassifyStatus(status, false, worker.run().redirection_disabled != 0)) {
        case AnswerClass::Busy:
            return BusyRetry(worker, status) ? RangeAnswer::Retry : RangeAnswer::Error;
        case AnswerClass::Password:
        case AnswerClass::Error:
            ReportStatusError(worker, status);
            return RangeAnswer::Error;
        case AnswerClass::Success:
            break;
    }
    return RangeAnswer::Served;
}

// Sends the request with the Range line until an answer is not busy.
Negotiation AskRange(Worker& worker, const std::string& range, platform::Error* error) {
    for (;;) {
        // Checked before each send, so a cancel noticed after a busy answer sends no further
        // request.
        if (worker.Cancelled()) return Negotiation::Cancelled;
        if (!worker.SendRequest(range, error)) return Negotiation::RequestFailure;
        switch (ClassifyRangeAnswer(worker)) {
            case RangeAnswer::Served:
                return Negotiation::Transfer;
            case RangeAnswer::Retry:
                continue;
            case RangeAnswer::Error:
                return worker.Cancelled() ? Negotiation::Cancelled : Negotiation::Error;
        }
    }
}

Negotiation GiveUp(ResumeState* state, dllog::ResumeNote note) {
    state->note = note;
    return Negotiation::GiveUp;
}

}  // namespace

Negotiation NegotiateResume(Worker& worker, ResumeState* state, platform::Error* error) {
    WorkerJob& job = worker.job();
    std::optional<int64_t> total = ParseContentLength(job.http_request->Header("Content-Length"));
    if (!total) return GiveUp(state, dllog::kNoteServerUnsupported);
    // The length is read before the first answer is closed to make way for the range requests.
    worker.CloseRequest();
    job.total_size = *total;
    if (*total == job.existing_size) {
        worker.AppendNoResumeCells();
        return Negotiation::NoResumeNeeded;
    }
    // A remote file no longer than the offset cannot continue the local one.
    if (*total <= state->offset) return GiveUp(state, dllog::kNoteContentMismatch);

    // Range ends are inclusive: a check of 512 bytes asks for 0-511. The answer has to declare
    // exactly that length, so a server sending the whole file is turned away before its body is
    // read.
    Negotiation asked =
        AskRange(worker, Printf("Range: bytes=0-%" PRId64 "\r\n", state->check_length - 1), error);
    if (asked != Negotiation::Transfer) return asked;
    std::optional<int64_t> length = ParseContentLength(job.http_request->Header("Content-Length"));
    if (length.value_or(0) != state->check_length || !ServesRangeFrom(*job.http_request, 0)) {
        return GiveUp(state, dllog::kNoteServerUnsupported);
    }
    std::string remote_head(static_cast<size_t>(state->check_length), '\0');
    bool failed = false;
    // Cut to the bytes really read, so a short body differs from the local head in length and
    // fails the comparison.
    remote_head.resize(worker.ReadBody(remote_head.data(), remote_head.size(), &failed, error));
    if (failed) return Negotiation::RequestFailure;
    worker.CloseRequest();
    if (remote_head != state->head) return GiveUp(state, dllog::kNoteContentMismatch);

    // An offset of 4096 asks for "bytes=4096-". The request stays open on Transfer, as the rest of
    // the file is read from it.
    asked = AskRange(worker, Printf("Range: bytes=%" PRId64 "-\r\n", state->offset), error);
    if (asked != Negotiation::Transfer) return asked;
    // A server that answers the range with the whole file (status 200, or a range that
    // starts elsewhere) would have it written at the offset: download afresh instead.
    if (!ServesRangeFrom(*job.http_request, state->offset)) {
        return GiveUp(state, dllog::kNoteServerUnsupported);
    }
    return Negotiation::Transfer;
}

Negotiation NegotiateFtpResume(Worker& worker, ResumeState* state, platform::Error* error) {
    // A file that cannot be opened is reported by the fresh download's own open.
    if (!worker.OpenFtpFile(0, nullptr)) return GiveUp(state, dllog::kNoteServerUnsupported);
    std::string remote_head(static_cast<size_t>(state->check_length), '\0');
    bool failed = false;
    remote_head.resize(worker.ReadBody(remote_head.data(), remote_head.size(), &failed, error));
    // Closed before either result is looked at, so Transfer leaves no request open here, unlike in
    // NegotiateResume: the caller has to open the file again from the offset.
    worker.CloseRequest();
    if (failed) return Negotiation::RequestFailure;
    if (remote_head != state->head) return GiveUp(state, dllog::kNoteContentMismatch);
    return Negotiation::Transfer;
}

}  // namespace engine

// The worker's side of files fetched in ranges: the job's own worker checks that the server
// answers ranges, writes the file in place and fetches parts of it; workers without a job
// left take the other parts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>

#include "engine/status.h"
#include "engine/worker.h"
#include "strings/string_table.h"

namespace engine {

namespace {

constexpr size_t kPartBlock = 64 * 1024;

std::string HeaderOf(const inet::HttpRequest& answer, std::string_view name) {
    return answer.Header(name).value_or("");
}

// The total of a range answer's "Content-Range: bytes a-b/total"; -1 when it names none.
int64_t RangeTotal(const inet::HttpRequest& answer) {
    const std::string range = HeaderOf(answer, "Content-Range");
    const size_t slash = range.rfind('/');
    if (slash == std::string::npos) return -1;
    return ParseContentLength(range.substr(slash + 1)).value_or(-1);
}

enum class RangeFit { Served, Changed, Busy, NoRange };

// Whether a range answer serves the bytes from `begin` on of the very version of the file.
RangeFit FitOf(const inet::HttpRequest& answer, int64_t begin, const RemoteVersion& version) {
    const int status = answer.StatusCode();
    if (status == 503 || status == 429) return RangeFit::Busy;
    if (!ServesRangeFrom(answer, begin)) return RangeFit::NoRange;
    const RemoteVersion served{RangeTotal(answer), HeaderOf(answer, "ETag"),
                               HeaderOf(answer, "Last-Modified")};
    return served == version ? RangeFit::Served : RangeFit::Changed;
}

bool Covers(const std::vector<ByteRange>& done, ByteRange range) {
    return std::any_of(done.begin(), done.end(), [&](const ByteRange& r) {
        return r.begin <= range.begin && r.end >= range.end;
    });
}

// The first `size` bytes of the local file (the job's own descriptor may be write-only).
std::string LocalHead(const std::string& path, int64_t size) {
    std::string head(static_cast<size_t>(size), '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, head.data(), head.size(), 0);
    if (fd >= 0) ::close(fd);
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return head;
}

}  // namespace

std::string Worker::FirstRequestRange() const {
    // A file with a control file asks for its first bytes at once: the answer tells the
    // version and gives the bytes to compare, and no whole body is sent for nothing.
    if (!split_record_) return "";
    return Printf("Range: bytes=0-%" PRId64 "\r\n", kResumeCheckLength - 1);
}

Worker::Flow Worker::SplitAnswer(uint32_t status) {
    if (split_record_) return ResumedSplitAnswer();
    if (split_refused_ || status != 200 || settings_.split_size <= 0) return Flow::Next;
    const std::optional<int64_t> total =
        ParseContentLength(job_.http_request->Header("Content-Length"));
    if (!total || *total < settings_.split_size) return Flow::Next;
    const RemoteVersion version{*total, HeaderOf(*job_.http_request, "ETag"),
                                HeaderOf(*job_.http_request, "Last-Modified")};
    CloseRequest();
    // The range check asks for the whole file; its answer is the first part.
    platform::Error error;
    if (!SendRange({0, version.size}, true, &error)) return RequestFailure(error);
    const RangeFit fit = FitOf(*job_.http_request, 0, version);
    if (fit == RangeFit::Served) return SplitJob(SplitRecord{version, {}}, true);
    CloseRequest();
    // A file changed since its first answer is asked again; from a server without ranges
    // it comes on one connection.
    if (fit != RangeFit::Changed || ++split_restarts_ >= std::max(run_->retry_count, 1))
        split_refused_ = true;
    return Flow::Retry;
}

Worker::Flow Worker::ResumedSplitAnswer() {
    SplitRecord record = *std::exchange(split_record_, std::nullopt);
    const RangeFit fit = FitOf(*job_.http_request, 0, record.version);
    if (fit != RangeFit::Served) {
        RemoveSplitRecord(ControlPathFor(job_.local_path));
        // The whole file (a server that gives no ranges now) is fetched as a new one from
        // this answer; anything else is asked for again, as a new file.
        if (job_.http_request->StatusCode() == 200) {
            split_refused_ = true;
            return Flow::Next;
        }
        CloseRequest();
        if (fit != RangeFit::Changed) split_refused_ = true;
        return Flow::Retry;
    }
    const int64_t check = std::min(kResumeCheckLength, record.version.size);
    if (Covers(record.done, {0, check})) {
        std::string remote(static_cast<size_t>(check), '\0');
        bool failed = false;
        platform::Error error;
        remote.resize(ReadBody(remote.data(), remote.size(), &failed, &error));
        if (failed) return RequestFailure(error);
        if (remote != LocalHead(job_.local_path, check)) {
            record.done.clear();
            resume_.note = dllog::kNoteContentMismatch;
        }
    }
    CloseRequest();
    return SplitJob(std::move(record), false);
}

bool Worker::SendRange(ByteRange range, bool open_end, platform::Error* error) {
    const std::string line =
        open_end ? Printf("Range: bytes=%" PRId64 "-\r\n", range.begin)
                 : Printf("Range: bytes=%" PRId64 "-%" PRId64 "\r\n", range.begin, range.end - 1);
    return SendRequest(line, error);
}

void Worker::DecideSplit() {
    if (!split_undecided_) return;
    split_undecided_ = false;
    run_->splits.JobDecided();
}

Worker::Flow Worker::SplitJob(SplitRecord record, bool stream_open) {
    const int64_t size = record.version.size;
    const bool resumed = !record.done.empty();
    job_.total_size = size;
    // In place: the file gets its size at once (sparse) and each part is written at its
    // offset, through the descriptor the job opened (never the name again).
    const int fd = ::fcntl(::fileno(job_.local_file.get()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || (!resumed && ::ftruncate(fd, 0) != 0) || ::ftruncate(fd, size) != 0) {
        if (fd >= 0) ::close(fd);
        return WriteError(resumed);
    }
    run_->WroteTo(job_.local_path);
    file_state_ = FileState::Written;
    const std::string control = ControlPathFor(job_.local_path);
    auto file = std::make_shared<SplitFile>(job_.url, control, fd, std::move(record));
    platform::Error error;
    if (!file->Save(&error)) {
        return JobError(Printf(strings::Load(9572).c_str(), ShownText(control).c_str(),
                               strings::SystemErrorText(error.system).c_str()));
    }
    // The owner's part comes first: a new file's is the check's answer, from byte 0.
    std::optional<SplitFile::Part> part = file->Take(info_);
    run_->splits.Publish(file);
    DecideSplit();
    Flow flow = OwnSplitFile(*file, part, stream_open);
    if (flow == Flow::Retry) {
        // Fetched anew: the idle workers wait for the new first answer.
        run_->splits.JobUndecided();
        split_undecided_ = true;
    }
    run_->splits.Withdraw(file.get());
    return flow;
}

Worker::Flow Worker::OwnSplitFile(SplitFile& file, std::optional<SplitFile::Part> part,
                                  bool stream_open) {
    const bool resuming = file.DoneAtStart() > 0;
    bool shown = Notify(kMaskFilePercentage | kMaskStatus, [&](Progress& p) {
        p.file_percentage = FilePercentage(file.DoneAtStart(), job_.total_size);
        p.status_text = TransferStatus(resuming);
    });
    if (!shown) return SplitStopped(file);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (!part) {
            switch (file.WaitForEnd(info_->cancel_event)) {
                case SplitFile::Waited::Complete:
                    return FinishSplitFile(file, started);
                case SplitFile::Waited::Work:
                    part = file.Take(info_);
                    continue;
                case SplitFile::Waited::Stopped:
                case SplitFile::Waited::Cancelled:
                    return SplitStopped(file);
            }
        }
        platform::Error error;
        const PartEnd end = FetchPart(file, *part, stream_open, &error);
        stream_open = false;
        CloseRequest();
        file.Release(*part);
        part.reset();
        if (end == PartEnd::Stopped || end == PartEnd::Cancelled) return SplitStopped(file);
        if (end == PartEnd::Failed && ++request_failures_ >= run_->retry_count) {
            file.Close();
            if (!settings_.resume_in_effect()) {
                RemoveSplitRecord(ControlPathFor(job_.local_path));
                DeleteWrittenFile();
            }
            return JobError(RequestErrorText(error));
        }
        part = file.Take(info_);
    }
}

Worker::Flow Worker::SplitStopped(SplitFile& file) {
    if (file.write_failed()) return WriteError(true);
    const std::string control = ControlPathFor(job_.local_path);
    if (file.changed()) {
        RemoveSplitRecord(control);
        if (++split_restarts_ >= std::max(run_->retry_count, 1)) {
            return JobError(Printf(strings::Load(9571).c_str(), shown_url_.c_str()));
        }
        AppendMessageCell(strings::Load(9573));
        AppendRetryRow();
        return Flow::Retry;  // the whole file again, from a new first answer
    }
    // A stop or the time limit: the record keeps every part for the next run.
    file.Close();
    if (!settings_.resume_in_effect()) RemoveSplitRecord(control);
    (void)Cancelled();
    return Flow::EndJob;
}

Worker::Flow Worker::FinishSplitFile(SplitFile& file,
                                     std::chrono::steady_clock::time_point started) {
    file.Close();  // helpers still releasing their parts write no record after this
    RemoveSplitRecord(ControlPathFor(job_.local_path));
    const int64_t start_offset = file.DoneAtStart();
    CompleteJob(start_offset > 0, job_.total_size, start_offset, started);
    return Flow::EndJob;
}

Worker::PartEnd Worker::FetchPart(SplitFile& file, const SplitFile::Part& part, bool stream_open,
                                  platform::Error* error) {
    if (!stream_open) {
        if (!SendRange({part.begin, part.end}, false, error)) {
            // Another connection's abort (a changed file) is no stop of this worker.
            if (Cancelled()) return PartEnd::Cancelled;
            return file.stopped() ? PartEnd::Stopped : PartEnd::Failed;
        }
        switch (FitOf(*job_.http_request, part.begin, file.version())) {
            case RangeFit::Served:
                break;
            case RangeFit::Busy:
                platform::Fail(error, platform::ErrorCode::Network,
                               Printf("%d", job_.http_request->StatusCode()));
                return PartEnd::Failed;
            case RangeFit::Changed:
            case RangeFit::NoRange:
                // Another file, or a server that no longer gives ranges: the parts written
                // so far cannot be trusted to belong to what comes next.
                file.MarkChanged();
                return PartEnd::Stopped;
        }
    }
    std::vector<char> block(kPartBlock);
    for (int64_t at = part.begin;;) {
        bool failed = false;
        const size_t got = ReadBody(block.data(), block.size(), &failed, error);
        size_t taken = 0;
        if (got > 0) {
            switch (file.Write(part, block.data(), got, &taken, error)) {
                case SplitFile::Wrote::Taken:
                    break;
                case SplitFile::Wrote::PartEnded:
                    return PartEnd::Done;
                case SplitFile::Wrote::Stopped:
                case SplitFile::Wrote::Failed:
                    return PartEnd::Stopped;
            }
            at += static_cast<int64_t>(taken);
            helped_bytes_ += static_cast<int64_t>(got);
        }
        if (failed) {
            if (info_->cancel_event.IsSet()) return PartEnd::Cancelled;
            return file.stopped() ? PartEnd::Stopped : PartEnd::Failed;
        }
        if (got < block.size()) {
            *error = CutShort(at, part.end);
            return PartEnd::Failed;
        }
        KeepToRateLimit(got);
        if (Cancelled() || !NotifySplitProgress(file)) return PartEnd::Cancelled;
        if (TimeLimitPassed()) {
            flags_.time_limit_hit = true;
            return PartEnd::Cancelled;
        }
    }
}

bool Worker::NotifySplitProgress(const SplitFile& file) {
    auto now = std::chrono::steady_clock::now();
    if (now - last_progress_ < std::chrono::milliseconds(100)) return true;
    last_progress_ = now;
    if (job_.index < 0) {
        // A helper shows the bytes it fetched; the file's bar is its owner's.
        return Notify(kMaskByteCount,
                      [&](Progress& p) { p.byte_count_text = Printf("%8" PRId64, helped_bytes_); });
    }
    const int64_t done = file.DoneBytes();
    return Notify(kMaskByteCount | kMaskFilePercentage | kMaskStatus,
                  [&](Progress& p) { FillTransferProgress(&p, file.DoneAtStart() > 0, done); });
}

void Worker::HelpSplitFiles() {
    while (!Cancelled() && !info_->abandoned()) {
        std::shared_ptr<SplitFile> file = run_->splits.WaitForWork(info_->cancel_event);
        if (!file || !HelpWith(*file)) return;
    }
}

bool Worker::HelpWith(SplitFile& file) {
    job_.url = file.url();
    if (!inet::CrackUrl(job_.url, &parts_)) return false;
    if (!(connected_service_ == parts_.service && connected_server_ == parts_.host &&
          connected_port_ == parts_.port && http_connection_)) {
        CloseConnections();
        platform::Error error;
        // Without a connection of its own the worker leaves the file to its owner.
        if (!ConnectOnce(&error)) return false;
        connected_service_ = parts_.service;
        connected_port_ = parts_.port;
        connected_server_ = parts_.host;
    }
    // A helper shows only its own byte counter: the status line and the bar stay the file's.
    helped_bytes_ = 0;
    if (!Notify(kMaskByteCount, [](Progress& p) { p.byte_count_text = Printf("%8d", 0); }))
        return false;
    int failures = 0;
    while (std::optional<SplitFile::Part> part = file.Take(info_)) {
        platform::Error error;
        const PartEnd end = FetchPart(file, *part, false, &error);
        CloseRequest();
        file.Release(*part);
        if (end == PartEnd::Stopped || end == PartEnd::Cancelled) return end == PartEnd::Stopped;
        if (end == PartEnd::Failed && ++failures >= std::max(run_->retry_count, 1)) return false;
    }
    return true;
}

}  // namespace engine

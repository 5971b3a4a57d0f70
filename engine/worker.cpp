#include "engine/worker.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <new>

#include "engine/content_disposition.h"
#include "engine/download_log.h"
#include "engine/local_file.h"
#include "engine/status.h"
#include "strings/string_table.h"

namespace engine {

namespace {

// Limits block progress to about ten notifications a second for each worker.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr size_t kWriteBufferSize = 256 * 1024;
constexpr int kMaxExistingLooks = 16;

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Where the "user[:password]@" of a URL's authority lies: from `start` (just after "://")
// to `at` (the '@'); false when the URL has none.
bool FindUserInfo(std::string_view url, size_t* start, size_t* at) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return false;
    *start = scheme + 3;
    *at = url.substr(0, url.find_first_of("/?#", *start)).rfind('@');
    return *at != std::string_view::npos && *at >= *start;
}

}  // namespace

std::string UrlForLog(std::string_view url) {
    size_t start = 0, at = 0;
    if (!FindUserInfo(url, &start, &at)) return std::string(url);
    size_t colon = url.substr(0, at).find(':', start);
    if (colon == std::string_view::npos) return std::string(url);
    std::string shown(url.substr(0, colon + 1));
    shown += "***";
    shown += url.substr(at);
    return shown;
}

namespace {

// Only text is lowered, so prefix has to be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// scheme://host[:port]/folder/ of the request, without credentials or query.
std::string FolderOf(const inet::UrlParts& parts) {
    const bool https = parts.service == inet::Service::Https;
    std::string url = https ? "https://" : "http://";
    // A host with a colon in it is an IPv6 address and needs brackets, or its colons would read as
    // a port.
    url += parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
    if (parts.port != (https ? 443 : 80)) url += ":" + std::to_string(parts.port);
    // The query is cut off first, so a slash inside it cannot pass for the folder's end:
    // "/a/b.zip?x=/c" gives "/a/".
    std::string_view path = std::string_view(parts.object).substr(0, parts.object.find('?'));
    return url.append(path.substr(0, path.rfind('/') + 1));
}

// The page a Referer names, without the credentials and the fragment of its URL: neither
// is any business of the server asked.
std::string PageAddress(std::string_view url) {
    url = url.substr(0, url.find('#'));
    size_t start = 0, at = 0;
    if (!FindUserInfo(url, &start, &at)) return std::string(url);
    return std::string(url.substr(0, start)).append(url.substr(at + 1));
}

}  // namespace

std::string RefererFor(int32_t mode, std::string_view fixed, const inet::UrlParts& parts) {
    if (parts.service != inet::Service::Http && parts.service != inet::Service::Https) return "";
    if (mode == kRefererFolder) return FolderOf(parts);
    if (mode != kRefererFixed) return "";
    const bool fixed_https = StartsWithNoCase(fixed, "https://");
    if (!fixed_https && !StartsWithNoCase(fixed, "http://")) return "";
    // A secure page is never named to a plain connection.
    if (fixed_https && parts.service == inet::Service::Http) return "";
    const bool breaks_line = std::any_of(fixed.begin(), fixed.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    });
    return breaks_line ? "" : PageAddress(fixed);
}

// The order of the tests is the precedence: a worker that was cancelled after a failed job ends as
// cancelled, and one that met both a missing URL and the time limit ends as not found. A null
// message leaves info's message as it stands, and a null line makes EndWorker log that message
// instead. Another worker's failure changes the text but not the result.
Outcome OutcomeOf(const WorkerFlags& flags) {
    constexpr const char* kNormalEnd = "[THREAD No.%02d]：正常終了";
    if (flags.cancelled) {
        return {"途中でキャンセルされました", "途中でキャンセルされました", kResultCancelled};
    }
    if (flags.not_found)
        return {"途中でURLが見つからないエラーが起きました", nullptr, kResultNotFound};
    if (flags.local_error) return {"途中でエラーが起きました", nullptr, kResultError};
    if (flags.time_limit_hit) return {"時間制限に達しました", nullptr, kResultTimeLimit};
    if (flags.other_worker_failed) {
        return {"正常終了(別のスレッドでエラーが起きました)", kNormalEnd, kResultOk};
    }
    return {nullptr, kNormalEnd, kResultOk};
}

std::string PasswordResourceLine(const std::string& server, const std::string& challenge) {
    size_t first = challenge.find('"');
    if (first == std::string::npos) return server;
    size_t last = challenge.rfind('"');
    std::string realm = last > first ? challenge.substr(first + 1, last - first - 1) : "";
    return realm + " (" + server + ")";
}

int32_t FilePercentage(int64_t done, int64_t total) {
    // An unknown total, held as -1, gives 0 here.
    if (total <= 0 || done <= 0) return 0;
    if (done >= total) return 100;
    // The product is formed in 128 bits because done * 100 can overflow 64. The division rounds
    // down, so 999 of 1000 gives 99 and 100 appears only when all bytes are there.
    return static_cast<int32_t>(static_cast<__int128>(done) * 100 / total);
}

int RunWorker(CDownloadInfo* info, const WorkerSettings& settings) {
    try {
        // On an exception the worker is destroyed before the handler runs, so its file is closed
        // by the time the end is posted.
        Worker worker(info, info->run, settings);
        return worker.Run();
    } catch (...) {
        // Outside any job (no memory for the worker's own state): the owner still learns
        // that this worker has ended.
        info->result |= kResultError;
        info->PostEnd(WM_DL_THREADFAIL);
        return 1;
    }
}

Worker::Worker(CDownloadInfo* info, CDownloadRun* run, const WorkerSettings& settings)
    : info_(info), run_(run), settings_(settings), write_buffer_(kWriteBufferSize) {}

Worker::~Worker() {
    CloseRequest();           // the transfer the stop procedure may abort goes with the worker
    job_.local_file.reset();  // its buffer is ours
}

void Worker::BufferLocalFile() {
    // Blocks of 2048 bytes go to the system in large writes.
    SetWriteBuffer(job_.local_file.get(), write_buffer_.data(), write_buffer_.size());
}

int Worker::Run() {
    Start();
    for (;;) {
        bool leave = false;
        if (run_->stop_on_error && (flags_.local_error || run_->error_occurred)) {
            leave = true;
        } else if (Cancelled()) {
            leave = true;
        } else if (TimeLimitPassed()) {
            flags_.time_limit_hit = true;
            leave = true;
        }
        if (leave) {
            EndJob();
            break;
        }
        ResetJob();
        job_.index = run_->TakeNextJob(*info_);
        if (job_.index < 0) {
            if (settings_.split_size > 0) HelpSplitFiles();
            EndWorker();
            return info_->result != 0;
        }
        job_.url = run_->job_list[job_.index];
        shown_url_ = ShownText(UrlForLog(job_.url));
        AppendRowStart();
        if (settings_.split_size > 0) {
            run_->splits.JobUndecided();
            split_undecided_ = true;
        }
        const Flow flow = GuardedJob();
        DecideSplit();
        if (flow == Flow::LoopTop) continue;
        if (!EndJob()) break;
    }
    EndWorker();
    return info_->result != 0;
}

void Worker::Start() {
    // The delays stagger the workers' first connections; a worker for which no job is left
    // has nothing to stagger and must not hold the end of the run back.
    const auto delay =
        settings_.start_delay_base + settings_.start_delay_step * info_->worker_number;
    // The delay grows with the worker number: with base b and step s, worker 0 waits b and worker
    // 2 waits b + 2s.
    const auto until = std::chrono::steady_clock::now() + delay;
    // Waiting in short slices lets the loop notice within about 20 ms that the other workers have
    // taken the last job.
    constexpr std::chrono::milliseconds kSlice{20};
    for (auto now = std::chrono::steady_clock::now(); now < until && !run_->JobsExhausted();
         now = std::chrono::steady_clock::now()) {
        // The cast rounds down, so the last fraction of a millisecond would become a wait of 0 and
        // the loop would spin; the added 1 ms below prevents that. With 0.4 ms left it waits 1 ms,
        // with 50 ms left the slice of 20.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // Manual reset: a cancel stays set for the loop top.
        if (info_->cancel_event.Wait(std::min(left + std::chrono::milliseconds{1}, kSlice))) break;
    }
    CloseConnections();
    if (settings_.html_log) dllog::AppendTableStart(&info_->log_section, true);
}

void Worker::ResetJob() {
    job_.local_file.reset();
    file_state_ = FileState::None;
    job_complete_ = false;
    create_exclusive_ = false;
    resume_ = ResumeState{};
    request_failures_ = 0;
    split_record_.reset();
    split_refused_ = false;
    split_restarts_ = 0;
}

Worker::Flow Worker::GuardedJob() {
    // An exception must not end the program from a worker thread: it becomes the job's
    // error, and the worker goes on as after any failed job.
    try {
        return RunJob();
    } catch (const std::bad_alloc&) {
        // If this report throws in turn, for want of memory, the exception leaves Run and is
        // handled by RunWorker.
        return JobError(Printf("%s: メモリが不足しています", shown_url_.c_str()));
    } catch (...) {
        return JobError(Printf("%s: 処理中に予期しないエラーが発生しました", shown_url_.c_str()));
    }
}

Worker::Flow Worker::RunJob() {
    Flow flow = SetUpJob();
    if (flow != Flow::Next) return flow;
    if (!NamedByAnswer()) {
        flow = PrepareLocalFile(true);
        if (flow != Flow::Next) return flow;
    }
    for (;;) {
        do {
            flow = Connect();
            if (flow == Flow::Next) flow = Request();
        } while (flow == Flow::Reconnect);
        if (flow != Flow::Reopen) return flow;
        flow = PrepareLocalFile(false);
        if (flow != Flow::Next) return flow;
    }
}

Worker::Flow Worker::PrepareLocalFile(bool check_existing) {
    // Most names are free: the exclusive create tells so without a look first, and a name
    // that is taken comes back as Existing for the existing-file step.
    if (check_existing) create_exclusive_ = true;
    for (int looks = 1;; ++looks) {
        Flow flow = OpenLocalFile();
        if (flow != Flow::Existing) return flow;
        // Taken, perhaps by another worker or program meanwhile: look again, but never for
        // ever when the names change under every look.
        if (looks >= kMaxExistingLooks) return OpenFailure(EEXIST);
        flow = ExistingFile();
        if (flow != Flow::Next) return flow;
    }
}

bool Worker::NamedByAnswer() const {
    return settings_.use_content_disposition && parts_.service != inet::Service::Ftp;
}

Worker::Flow Worker::NameFromAnswer() {
    std::optional<std::string> given =
        ContentDispositionName(job_.http_request->Header("Content-Disposition").value_or(""));
    if (given) {
        if (MakeSafeFileName(&*given)) {
            AppendMessageCell(Printf(strings::Load(9560).c_str(), given->c_str()));
            AppendRetryRow();
        }
        job_.display_name = job_.link_name = *given;
        job_.local_path = run_->save_folder + *given;
    }
    Flow flow = PrepareLocalFile(true);
    // A skip or failure leaves the answer unread.
    if (flow != Flow::Next) CloseRequest();
    return flow;
}

Worker::Flow Worker::SetUpJob() {
    if (!inet::CrackUrl(job_.url, &parts_) ||
        (parts_.service != inet::Service::Http && parts_.service != inet::Service::Https &&
         parts_.service != inet::Service::Ftp)) {
        return JobError("指定されたURLはサポートしてないプロトコルです");
    }
    if (parts_.host.empty()) {
        return JobError(Printf("%s: サーバー名が指定されていません", shown_url_.c_str()));
    }
    if (Cancelled()) return Flow::EndJob;
    if (!Notify(kMaskStatus, [](Progress& p) { p.status_text = "実行中"; })) {
        return Flow::EndJob;
    }
    NameLocalFile();
    int job = job_.index + 1, jobs = run_->JobCount();
    bool shown = Notify(kMaskDisplay, [&](Progress& p) {
        p.title_text = Printf("[%d/%d]実行中", job, jobs);
        p.list_url = job_.url;
        p.list_check = 1;
        p.count_text = Printf("%d/%d", job, jobs);
        p.overall_position = job;
        p.byte_count_text = Printf("%8" PRId64, int64_t{0});
        p.file_percentage = 0;
        p.status_text = Printf("%s をダウンロード中", job_.display_name.c_str());
    });
    if (!shown) return Flow::EndJob;
    job_.link_name = job_.display_name;
    job_.local_path = run_->save_folder + job_.display_name;
    return Flow::Next;
}

void Worker::NameLocalFile() {
    std::string name = DisplayNameFor(job_.url, parts_.host, parts_.object);
    if (settings_.decode_file_name) name = DecodeFileName(name);
    if (MakeSafeFileName(&name)) {
        // A name that would leave the save folder or that no file system takes: say so in
        // the job's row, then go on with the safe name in a row of its own.
        AppendMessageCell(
            Printf("URLのファイル名は保存できないため「%s」に変えて保存します", name.c_str()));
        AppendRetryRow();
    }
    job_.display_name = std::move(name);
}

Worker::Flow Worker::ExistingFile() {
    int64_t size = 0;
    const LocalEntry entry = LocalEntryAt(job_.local_path, &size);
    create_exclusive_ = entry == LocalEntry::None;
    if (create_exclusive_) return Flow::Next;
    if (run_->WrittenForOtherUrl(job_.local_path, job_.url)) return RenameTakenName();
    job_.existing_size = size;
    // A link or other non-regular entry is no partial file: the policy decides about it.
    if (entry == LocalEntry::Regular && settings_.resume_in_effect()) {
        // A file fetched in ranges is resumed by its control file, part by part.
        if (parts_.service != inet::Service::Ftp)
            split_record_ = ReadSplitRecord(ControlPathFor(job_.local_path));
        resume_ = split_record_ ? ResumeState{} : DecideResume(size);
        run_->overwrite_policy = kPolicyOverwrite;
        return Flow::Next;
    }
    switch (run_->overwrite_policy.load()) {
        case kPolicySkip:
            AppendWrappedCell("%s同名ファイルがあるためスキップしました%s");
            AppendRowEnd();
            return Flow::LoopTop;
        case kPolicyRename:
            return ClaimUniqueName();
        case kPolicyAsk:
            if (run_->unattended || run_->automatic_mode) return ClaimUniqueName();
            return AskOverwrite();
        default:
            return Flow::Next;
    }
}

Worker::Flow Worker::AskOverwrite() {
    const std::optional<OverwriteAnswer> answer = Ask(OverwriteQuestion{job_.url, job_.local_path});
    if (!answer) return Flow::EndJob;
    if (answer->choice == kOverwriteSkip) {
        AppendWrappedCell("%sユーザー操作でスキップしました%s");
        AppendRowEnd();
        return Flow::LoopTop;
    }
    if (answer->choice == kOverwriteAll) run_->overwrite_policy = kPolicyOverwrite;
    job_.local_path = answer->path;
    job_.link_name = answer->folder == run_->save_folder ? answer->file_name : "";
    return Flow::Next;
}

Worker::Flow Worker::ClaimUniqueName() {
    std::string claimed;
    platform::Error error;
    if (!ClaimUniquePath(job_.local_path, &claimed, &job_.local_file, &error)) {
        job_.local_path = claimed;
        return OpenFailure(error.system);
    }
    PathParts parts = SplitPath(claimed);
    job_.local_path = claimed;
    job_.link_name = parts.base + parts.ext;
    create_exclusive_ = false;
    resume_ = ResumeState{};
    return Flow::Next;
}

Worker::Flow Worker::RenameTakenName() {
    Flow flow = ClaimUniqueName();
    if (flow != Flow::Next) return flow;
    AppendMessageCell(
        Printf("同じ名前のファイルをこの実行で別のURLから保存したため「%s」に変えて保存します",
               job_.link_name.c_str()));
    AppendRetryRow();
    return flow;
}

Worker::Flow Worker::OpenLocalFile() {
    // A resume given up keeps the file it opened.
    if (file_state_ != FileState::None) return Flow::Next;
    platform::Error error;
    bool opened = false;
    bool ours = run_->OpenForUrl(job_.local_path, job_.url, [&](bool* created) {
        if (job_.local_file) {
            opened = *created = true;  // claimed under a unique name
        } else if (resume_.candidate) {
            opened = OpenForResume(job_.local_path, &resume_, &job_.local_file, &error);
        } else {
            opened = OpenForWriting(job_.local_path, create_exclusive_, &job_.local_file, created,
                                    &error);
        }
        return opened;
    });
    // Another job took the name since it was looked at.
    if (!ours) DiscardEmptyFile(&job_.local_file, job_.local_path);
    if (!ours || (!opened && create_exclusive_ && error.system == EEXIST)) return Flow::Existing;
    if (!opened) return OpenFailure(error.system);
    if (job_.local_file) BufferLocalFile();
    file_state_ = FileState::Opened;
    return Flow::Next;
}

Worker::Flow Worker::OpenFailure(int error_number) {
    return JobError(Printf("保存ファイルがオープンできません [%s]\nエラー:%s",
                           ShownText(job_.local_path).c_str(),
                           strings::SystemErrorText(error_number).c_str()));
}

// Records a failure of the job without moving the overall bar; EndJob does that, as job_complete_
// is still false.
Worker::Flow Worker::JobError(const std::string& message) {
    info_->message = message;
    AppendMessageCell(message);
    SetError();
    flags_.local_error = true;
    return Flow::EndJob;
}

Worker::Flow Worker::Connect() {
    if (connected_service_ == parts_.service && connected_server_ == parts_.host &&
        connected_port_ == parts_.port && (http_connection_ || ftp_connection_)) {
        return Flow::Next;
    }
    CloseConnections();
    bool shown = Notify(kMaskStatus, [&](Progress& p) {
        p.status_text = Printf("%s に接続中", ShownText(parts_.host).c_str());
    });
    if (!shown) return Flow::EndJob;
    const char* label = inet::ProtocolLabel(parts_.service);
    for (int attempt = 1;;) {
        platform::Error error;
        if (ConnectOnce(&error)) {
            connected_service_ = parts_.service;
            connected_port_ = parts_.port;
            connected_server_ = parts_.host;
            return Flow::Next;
        }
        if (CancelledBy(error)) return Flow::EndJob;
        std::string message = error.detail.empty() ? Printf("%sコネクション作成エラー", label)
                                                   : Printf("%sコネクション作成エラー: %s", label,
                                                            ShownText(error.detail).c_str());
        info_->message = message;
        if (!Notify(kMaskStatus, [&](Progress& p) { p.status_text = message; })) {
            return Flow::EndJob;
        }
        AppendMessageCell(message);
        SetError();
        flags_.local_error = true;
        // The end of the job closes the row of the last attempt.
        if (run_->stop_on_error || ++attempt >= run_->retry_count) return Flow::EndJob;
        AppendRetryRow();
    }
}

bool Worker::ConnectOnce(platform::Error* error) {
    if (!info_->session) return platform::Fail(error, platform::ErrorCode::Network, "");
    if (parts_.service == inet::Service::Ftp) {
        ftp_connection_ =
            info_->session->ConnectFtp(parts_.host, parts_.port, &info_->cancel_event, error);
        return ftp_connection_ != nullptr;
    }
    std::string user, password;
    run_->GetCredentials(&user, &password);
    http_connection_ = info_->session->ConnectHttp(parts_.service, parts_.host, parts_.port, user,
                                                   password, &info_->cancel_event, error);
    if (http_connection_ && run_->cookies) http_connection_->UseCookies(run_->cookies);
    if (http_connection_ && run_->netrc) http_connection_->UseNetrc(run_->netrc);
    return http_connection_ != nullptr;
}

void Worker::CloseConnections() {
    CloseRequest();
    http_connection_.reset();
    ftp_connection_.reset();
    connected_server_.clear();
}

Worker::Flow Worker::Request() {
    request_failures_ = 0;
    job_.busy_retry_count = 0;
    for (;;) {
        if (Cancelled()) return Flow::EndJob;
        Flow flow = parts_.service == inet::Service::Ftp ? FtpRequest() : HttpRequest();
        if (flow != Flow::Retry) return flow;
    }
}

Worker::Flow Worker::HttpRequest() {
    platform::Error error;
    if (!SendRequest(FirstRequestRange(), &error)) return RequestFailure(error);
    uint32_t status = static_cast<uint32_t>(job_.http_request->StatusCode());
    if (status == 0) status = 500;
    switch (ClassifyStatus(status, true, run_->redirection_disabled != 0)) {
        case AnswerClass::Password:
            return Password();
        case AnswerClass::Busy:
            if (BusyRetry(*this, status)) return Flow::Retry;
            flags_.local_error = true;
            return Flow::EndJob;
        case AnswerClass::Error:
            (ReportStatusError(*this, status) ? flags_.not_found : flags_.local_error) = true;
            return Flow::EndJob;
        case AnswerClass::Success:
            break;
    }
    if (Cancelled()) return Flow::EndJob;
    // The first answer of the job names its file; a repeated request finds it named.
    if (NamedByAnswer() && file_state_ == FileState::None) {
        Flow flow = NameFromAnswer();
        if (flow != Flow::Next) return flow;
        // A control file beside that name: its ranges resume, asked for as they are.
        if (split_record_) {
            CloseRequest();
            return Flow::Retry;
        }
    }
    if (Flow split = SplitAnswer(status); split != Flow::Next) return split;
    if (resume_.candidate) {
        Negotiation negotiation = NegotiateResume(*this, &resume_, &error);
        return AfterNegotiation(negotiation, error);
    }
    job_.total_size = ParseContentLength(job_.http_request->Header("Content-Length")).value_or(-1);
    return Transfer(false);
}

Worker::Flow Worker::AfterNegotiation(Negotiation negotiation, const platform::Error& error) {
    switch (negotiation) {
        case Negotiation::Transfer:
            return Transfer(true);
        case Negotiation::GiveUp:
            // Start over as a fresh download on a new connection; the note stays for the
            // job's result cells.
            CloseRequest();
            resume_.candidate = false;
            resume_.offset = 0;
            resume_.check_length = 0;
            connected_server_.clear();
            return Flow::Reopen;
        case Negotiation::Error:
            flags_.local_error = true;
            return Flow::EndJob;
        case Negotiation::RequestFailure:
            return RequestFailure(error);
        case Negotiation::NoResumeNeeded:
        case Negotiation::Cancelled:
            break;
    }
    return Flow::EndJob;
}

Worker::Flow Worker::FtpRequest() {
    platform::Error error;
    if (resume_.candidate) {
        Negotiation checked = NegotiateFtpResume(*this, &resume_, &error);
        if (checked != Negotiation::Transfer) return AfterNegotiation(checked, error);
    }
    if (!OpenFtpFile(resume_.offset, &error)) {
        if (resume_.candidate) {
            // The server refuses the restart position.
            resume_.note = dllog::kNoteServerUnsupported;
            return AfterNegotiation(Negotiation::GiveUp, error);
        }
        std::string message = Printf("%s: FTPでエラー発生\r\n", shown_url_.c_str());
        info_->message = message;
        if (!NotifyJobError(message)) return Flow::EndJob;
        AppendWrappedCell("%sFTPエラー%s");
        AppendRowEnd();
        CloseLocalFile(false);
        ftp_connection_.reset();
        connected_server_.clear();
        SetError();
        flags_.local_error = true;
        return Flow::LoopTop;
    }
    // The server's SIZE gives the bar its total, as Content-Length does for HTTP.
    const int64_t length = job_.ftp_file->Length();
    job_.total_size = length >= 0 ? resume_.offset + length : -1;
    bool shown = Notify(kMaskFilePercentage | kMaskStatus, [&](Progress& p) {
        p.file_percentage = 0;
        p.status_text = Printf("%s をダウンロード中", job_.display_name.c_str());
    });
    if (!shown) return Flow::EndJob;
    return TransferBody(resume_.candidate);
}

Worker::Flow Worker::Password() {
    if (run_->unattended || run_->automatic_mode) {
        AppendMessageCell(
            "パスワードを要求されたためスキップします(自動実行モード･自動切断ONのため)");
        CloseRequest();
        CloseLocalFile(false);
        AppendRowEnd();
        return Flow::LoopTop;
    }
    const std::string challenge = job_.http_request->Header("WWW-Authenticate").value_or("");
    const std::optional<PasswordAnswer> answer =
        Ask(PasswordQuestion{PasswordResourceLine(parts_.host, challenge), "", ""});
    if (!answer) return Flow::EndJob;
    if (answer->choice == msgbox::kIdOk) {
        run_->SetCredentials(answer->user, answer->password);
        CloseRequest();
        connected_server_.clear();
        return Flow::Reconnect;
    }
    // The user declined: the answer is an authentication error, not a file to save.
    (ReportStatusError(*this, 401) ? flags_.not_found : flags_.local_error) = true;
    return Flow::EndJob;
}

std::string Worker::RequestErrorText(const platform::Error& error) const {
    const char* label = inet::ProtocolLabel(parts_.service);
    return error.detail.empty() ? Printf("%sエラー", label)
                                : Printf("%sエラー:%s", label, ShownText(error.detail).c_str());
}

platform::Error CutShort(int64_t done, int64_t total) {
    return {platform::ErrorCode::Network, 0,
            Printf("受信が途中で終わりました (%" PRId64 "/%" PRId64 ")", done, total)};
}

Worker::Flow Worker::RequestFailure(const platform::Error& error) {
    if (CancelledBy(error)) return Flow::EndJob;
    std::string message = RequestErrorText(error);
    info_->message = message;
    AppendMessageCell(message);
    CloseRequest();
    if (!settings_.resume_in_effect()) {
        SetError();
        flags_.local_error = true;
        // The try's bytes go; a file it never wrote to stays as the job found it.
        if (file_state_ == FileState::Written) DeleteWrittenFile();
    }
    if (++request_failures_ < run_->retry_count) {
        AppendRetryRow();  // each try has its own row, as a busy retry
        return Flow::Retry;
    }
    SetError();
    flags_.local_error = true;
    return Flow::EndJob;
}

Worker::Flow Worker::Transfer(bool resuming) {
    bool shown = Notify(kMaskFilePercentage | kMaskStatus, [&](Progress& p) {
        p.file_percentage = 0;
        p.status_text = TransferStatus(resuming);
    });
    if (!shown) return Flow::EndJob;
    return TransferBody(resuming);
}

Worker::Flow Worker::TransferBody(bool resuming) {
    DecideSplit();  // a file on one connection: idle workers need not wait for it
    if (Cancelled()) return Flow::EndJob;
    auto started = std::chrono::steady_clock::now();
    int64_t start_offset = resuming ? resume_.offset : 0;
    int64_t done = start_offset;
    const int64_t total = job_.total_size;
    bool writing = false;
    char block[kBlockSize];
    for (;;) {
        platform::Error error;
        bool failed = false;
        size_t got = ReadBody(block, sizeof block, &failed, &error);
        if (got > 0) {
            Flow flow = StartWriting(resuming, start_offset, &writing);
            if (flow != Flow::Next) return flow;
        }
        // Bytes that arrived before a failure are written: a resumed job keeps them.
        if (got > 0 && !WriteLocalFile(job_.local_file.get(), block, got, nullptr)) {
            return WriteError(resuming);
        }
        done += static_cast<int64_t>(got);
        if (failed) return RequestFailure(error);
        KeepToRateLimit(got);
        if (got == 0 && total > 0 && done < total) {
            // The connection ended before the announced size: not a complete file.
            return RequestFailure(CutShort(done, total));
        }
        if (Cancelled()) return Flow::EndJob;
        if (!NotifyTransferProgress(resuming, done)) return Flow::EndJob;
        if (TimeLimitPassed()) {
            flags_.time_limit_hit = true;
            return Flow::EndJob;
        }
        bool more = total > 0 ? got > 0 && done < total : got == kBlockSize;
        if (!more) break;
    }
    // An empty body replaces the file too.
    Flow flow = StartWriting(resuming, start_offset, &writing);
    if (flow != Flow::Next) return flow;
    if (!FlushLocalFile(job_.local_file.get(), nullptr)) return WriteError(resuming);
    CompleteJob(resuming, done, start_offset, started);
    return Flow::EndJob;
}

Worker::Flow Worker::StartWriting(bool resuming, int64_t start_offset, bool* writing) {
    if (*writing) return Flow::Next;
    // A repeated request sends the job's bytes again from its start position: the file
    // goes back there (its old bytes go only now), or is made anew in place of a link or
    // of the deleted bytes of a failed try.
    if (!job_.local_file) {
        platform::Error error;
        if (!CreateLocalFile(job_.local_path, false, &job_.local_file, &error)) {
            return OpenFailure(error.system);
        }
        BufferLocalFile();
    } else if (!RewindLocalFile(job_.local_file.get(), start_offset, nullptr)) {
        return WriteError(resuming);
    }
    run_->WroteTo(job_.local_path);
    file_state_ = FileState::Written;
    *writing = true;
    return Flow::Next;
}

void Worker::KeepToRateLimit(size_t got) {
    // The limiter is the run's, so the workers share one rate. The wait is rounded up below;
    // otherwise waits under 1 ms would become 0 and the limit would be exceeded.
    const auto wait =
        run_->rate_limit.Take(static_cast<int64_t>(got), std::chrono::steady_clock::now());
    // A cancel is seen right after the wait.
    if (wait > wait.zero())
        (void)info_->cancel_event.Wait(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

bool Worker::NotifyTransferProgress(bool resuming, int64_t done) {
    // Block progress is latest-wins in the slot; more often than the display can show, its
    // texts would only cost the transfer time.
    auto now = std::chrono::steady_clock::now();
    // Answers true for a skipped update, as nothing stands against going on. The last count is not
    // lost: CompleteJob sends it without this check.
    if (now - last_progress_ < kProgressInterval) return true;
    last_progress_ = now;
    return Notify(kMaskByteCount | kMaskFilePercentage | kMaskStatus,
                  [&](Progress& p) { FillTransferProgress(&p, resuming, done); });
}

void Worker::FillTransferProgress(Progress* p, bool resuming, int64_t done) const {
    p->byte_count_text = Printf("%8" PRId64, done);
    if (job_.total_size > 0) {
        p->file_percentage = FilePercentage(done, job_.total_size);
        p->status_text = TransferStatus(resuming);
    } else {
        p->file_percentage = 50;
        p->status_text = Printf("%s をダウンロード中", job_.display_name.c_str());
    }
}

std::string Worker::TransferStatus(bool resuming) const {
    const char* format =
        resuming ? "%s [%" PRId64 "KB]をリジューム中" : "%s [%" PRId64 "KB]をダウンロード中";
    int64_t total = job_.total_size > 0 ? job_.total_size : 0;
    return Printf(format, job_.display_name.c_str(), total / 1024);
}

void Worker::CompleteJob(bool resuming, int64_t done, int64_t start_offset,
                         std::chrono::steady_clock::time_point started) {
    job_complete_ = true;
    int64_t transferred = done - start_offset;
    double elapsed_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started)
            .count();
    dllog::ResultCells cells;
    cells.link = job_.link_name.empty() ? job_.local_path : job_.link_name;
    cells.transferred = transferred;
    cells.in_file = done;
    cells.resumed = resuming;
    cells.resume_offset = start_offset;
    cells.note = resume_.note;
    // KB/s from microseconds: 1,000,000 / 1024 = 976.5625. A transfer too short to measure
    // shows 0.
    cells.speed = elapsed_us > 0 ? static_cast<double>(transferred) / elapsed_us * 976.5625 : 0;
    AppendToRow([&](dllog::Out row, bool html) { dllog::AppendResultCells(row, html, cells); });
    run_->MarkFetched(*info_, job_.index);
    // The final byte count goes with the list entry, which is never merged away. The job is
    // complete either way; a cancel is recorded by Notify itself.
    (void)Notify(kMaskListEntry | kMaskByteCount | kMaskFilePercentage, [&](Progress& p) {
        p.list_url = job_.url;
        p.list_check = info_->cancel_event.IsSet() ? 1 : 0;
        FillTransferProgress(&p, resuming, done);
    });
}

Worker::Flow Worker::WriteError(bool resuming) {
    if (resuming) {
        job_.local_file.reset();
    } else {
        DeleteWrittenFile();
    }
    std::string message = Printf("%s: ファイル書き込みエラー発生\r\n", shown_url_.c_str());
    info_->message = message;
    if (!NotifyJobError(message)) return Flow::EndJob;
    AppendWrappedCell("%sファイル書き込みエラー%s");
    SetError();
    flags_.local_error = true;
    return Flow::EndJob;
}

bool Worker::EndJob() {
    CloseRequest();
    if (flags_.cancelled) {
        AppendWrappedCell("%sキャンセル%s");
    } else if (!job_complete_) {
        int position = job_.index + 1;
        if (!Notify(kMaskOverallPosition, [&](Progress& p) { p.overall_position = position; })) {
            AppendWrappedCell("%sキャンセル%s");
        }
    }
    AppendRowEnd();
    bool stop_on_error = run_->stop_on_error && (flags_.local_error || run_->error_occurred);
    bool goes_on = !(flags_.cancelled || stop_on_error || flags_.time_limit_hit);
    CloseLocalFile(!goes_on);
    return goes_on;
}

void Worker::CloseLocalFile(bool leaving) {
    if (file_state_ != FileState::None) {
        // A finished file always stays; an unfinished one, when the worker leaves its loop,
        // only for a later resume.
        const bool drop_unfinished = leaving && file_state_ == FileState::Written &&
                                     !job_complete_ && !settings_.resume_in_effect();
        // A file that keeps its bytes is flushed and closed before the names lock: the
        // other workers' names need not wait for this one's writes.
        if (file_state_ == FileState::Written && !drop_unfinished) job_.local_file.reset();
        run_->CloseForUrl(*info_, job_.local_path, [&](bool unwritten) {
            if (unwritten) DiscardEmptyFile(&job_.local_file, job_.local_path);
            job_.local_file.reset();
            if (drop_unfinished) ::unlink(job_.local_path.c_str());
            return unwritten || drop_unfinished || file_state_ == FileState::Removed;
        });
        file_state_ = FileState::None;
    }
    job_.local_file.reset();
}

void Worker::DeleteWrittenFile() {
    job_.local_file.reset();
    ::unlink(job_.local_path.c_str());
    file_state_ = FileState::Removed;
}

void Worker::EndWorker() {
    job_.local_file.reset();
    CloseConnections();
    if (info_->cancel_event.IsSet()) flags_.cancelled = true;
    flags_.other_worker_failed = run_->error_occurred != 0;
    Outcome outcome = OutcomeOf(flags_);
    if (outcome.message) info_->message = Printf(outcome.message, info_->worker_number + 1);
    dllog::AppendSummary(&info_->log_section, settings_.html_log, Now(),
                         outcome.line ? outcome.line : info_->message);
    info_->result = outcome.result;
    info_->ReportUncancelled(kMaskStatus, [&](Progress& p) { p.status_text = info_->message; });
    info_->PostEnd(info_->result == 0 ? WM_DL_THREADOK : WM_DL_THREADFAIL);
}

// Waits on the cancel event, so a cancel ends the wait at once. Nothing is answered: the caller
// has to test for the cancel afterwards, as the loop in Request does. String 9500 must take one
// long.
void Worker::WaitBeforeRetry(std::chrono::seconds wait) {
    const long seconds = static_cast<long>(wait.count());
    if (!Notify(kMaskStatus, [&](Progress& p) {
            p.status_text = Printf(strings::Load(9500).c_str(), seconds);
        })) {
        return;
    }
    (void)info_->cancel_event.Wait(wait);
}

// Once seen, a cancel stays in flags_, also when it was a failed Notify or Ask that revealed it.
bool Worker::Cancelled() {
    if (info_->cancel_event.IsSet()) flags_.cancelled = true;
    return flags_.cancelled;
}

// A stop is no failure of the call it ended: the end of the job logs it as the cancel.
bool Worker::CancelledBy(const platform::Error& error) {
    if (error.code == platform::ErrorCode::Cancelled) flags_.cancelled = true;
    return Cancelled();
}

bool Worker::TimeLimitPassed() const {
    // Both sides are whole seconds of the system clock; the deadline second itself already counts
    // as passed.
    return run_->time_limit_on && Now() >= run_->deadline;
}

// False means that the run is being cancelled. It is recorded here, so callers only need to leave
// their step.
bool Worker::Notify(uint16_t mask, const CDownloadInfo::Fill& fill) {
    bool stored = info_->Report(mask, fill);
    if (!stored) flags_.cancelled = true;
    return stored;
}

bool Worker::NotifyJobError(const std::string& status) {
    int position = job_.index + 1;
    return Notify(kMaskOverallPosition | kMaskStatus, [&](Progress& p) {
        p.status_text = status;
        p.overall_position = position;
    });
}

bool Worker::SendRequest(const std::string& extra, platform::Error* error) {
    CloseRequest();
    if (!http_connection_) return platform::Fail(error, platform::ErrorCode::Network, "");
    uint32_t flags = inet::kFlagReload | inet::kFlagKeepConnection;
    if (parts_.service == inet::Service::Https) flags |= inet::kFlagSecure;
    if (run_->redirection_disabled) flags |= inet::kFlagNoAutoRedirect;
    job_.http_request = http_connection_->OpenRequest("GET", parts_.object, flags);
    if (!job_.http_request) return platform::Fail(error, platform::ErrorCode::Network, "");
    SetTransfer(job_.http_request.get());
    const std::string referer = RefererFor(settings_.referer_mode, settings_.referer_url, parts_);
    const std::string referer_line = referer.empty() ? "" : "Referer: " + referer + "\r\n";
    job_.http_request->AddHeaders(settings_.extra_header + referer_line + extra, true);
    return job_.http_request->Send(error);
}

void Worker::CloseRequest() {
    SetTransfer(nullptr);
    job_.http_request.reset();
    job_.ftp_file.reset();
}

bool Worker::OpenFtpFile(int64_t offset, platform::Error* error) {
    job_.ftp_file = ftp_connection_->OpenFile(parts_.object, offset, error);
    if (!job_.ftp_file) return false;
    SetTransfer(job_.ftp_file.get());
    return true;
}

size_t Worker::ReadBody(char* buffer, size_t size, bool* failed, platform::Error* error) {
    *failed = false;
    inet::Transfer* transfer = job_.http_request
                                   ? static_cast<inet::Transfer*>(job_.http_request.get())
                                   : job_.ftp_file.get();
    if (!transfer) {
        *failed = true;
        platform::Fail(error, platform::ErrorCode::Network, "");
        return 0;
    }
    size_t got = 0;
    while (got < size) {
        int64_t n = transfer->Read(buffer + got, size - got, error);
        if (n < 0) {
            *failed = true;
            break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

template <class Append>
void Worker::AppendToRow(const Append& append) {
    // Each cell is written twice: to the worker's log in the log's format, and as plain text to
    // the row that ReportRow hands to the owner.
    append(&info_->log_section, settings_.html_log);
    append(&row_text_, false);
}

void Worker::AppendRowStart() {
    dllog::AppendRowStart(&info_->log_section, settings_.html_log, shown_url_);
    BeginRowText();
}

// The plain-text row begins with the URL whatever the log's own row begins with.
void Worker::BeginRowText() {
    row_text_.clear();
    dllog::AppendRowStart(&row_text_, false, shown_url_);
}

void Worker::AppendMessageCell(const std::string& message) {
    // Messages quote URLs and paths: in the HTML log they are text, never markup.
    AppendToRow([&](dllog::Out row, bool html) {
        dllog::AppendMessageCell(row, html, html ? dllog::HtmlEscape(message) : message);
    });
}

void Worker::AppendWrappedCell(const char* pattern) {
    AppendToRow([&](dllog::Out row, bool html) { dllog::AppendPatternCell(row, html, pattern); });
}

void Worker::AppendRetryRow() {
    // The finished try is reported to the owner as a result of its own before the next row starts.
    ReportRow();
    dllog::AppendRetryContinuation(&info_->log_section, settings_.html_log, shown_url_);
    BeginRowText();
}

void Worker::AppendRowEnd() {
    ReportRow();
    dllog::AppendRowEnd(&info_->log_section, settings_.html_log);
}

// A row is reported even after a cancel: its "キャンセル" is the job's result.
void Worker::ReportRow() {
    // The owner gets the row as a single text, so its closing line breaks are taken off.
    while (!row_text_.empty() && (row_text_.back() == '\n' || row_text_.back() == '\r')) {
        row_text_.pop_back();
    }
    if (row_text_.empty()) return;  // ended twice
    info_->ReportUncancelled(kMaskJobResult,
                             [&](Progress& p) { p.job_result = std::exchange(row_text_, {}); });
}

void Worker::AppendNoResumeCells() {
    const std::string& link = job_.link_name.empty() ? job_.local_path : job_.link_name;
    AppendToRow([&](dllog::Out row, bool html) { dllog::AppendNoResumeNeeded(row, html, link); });
}

}  // namespace engine

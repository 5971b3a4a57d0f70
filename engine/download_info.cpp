/*
 * Carries a worker's display updates, questions and end message to its owner, and cancellation to
 * the worker. Updates go through Store into a locked queue, which TakeProgress empties in one go.
 * Once the worker is abandoned, Store and PostEnd post nothing and new questions go unsent.
 */
#include "engine/download_info.h"

#include <utility>

namespace engine {

// "/a/b.txt" gives folder "/a/" and file name "b.txt"; without a slash the folder stays empty and
// the whole path is the file name.
OverwriteAnswer OverwriteAnswerFor(int choice, const std::string& path) {
    const size_t slash = path.rfind('/');
    OverwriteAnswer answer{choice, path, "", path};
    if (slash != std::string::npos) {
        answer.folder = path.substr(0, slash + 1);
        answer.file_name = path.substr(slash + 1);
    }
    return answer;
}

// The answers' defaults.
Answer Unanswered(const Question& question) {
    if (std::holds_alternative<OverwriteQuestion>(question)) return OverwriteAnswer{};
    return PasswordAnswer{};
}

// Fields outside the later mask keep their waiting values: 0x40 merged into 0x20 gives 0x60.
void Progress::Merge(Progress&& later) {
    const uint16_t m = later.mask;
    if (m & kMaskTitle) title_text = std::move(later.title_text);
    if (m & kMaskListEntry) {
        list_url = std::move(later.list_url);
        list_check = later.list_check;
    }
    if (m & kMaskCount) count_text = std::move(later.count_text);
    if (m & kMaskOverallPosition) overall_position = later.overall_position;
    if (m & kMaskByteCount) byte_count_text = std::move(later.byte_count_text);
    if (m & kMaskFilePercentage) file_percentage = later.file_percentage;
    if (m & kMaskStatus) status_text = std::move(later.status_text);
    if (m & kMaskJobResult) job_result = std::move(later.job_result);
    mask |= m;
}

CDownloadInfo::CDownloadInfo(int number) : worker_number(number) {}

CDownloadInfo::~CDownloadInfo() {
    if (thread.joinable()) {
        // Set before the abort, so that the worker's next Report or question is refused; the join
        // then waits for the thread to return.
        cancel_event.Set();
        AbortTransfer();
        thread.join();
    }
}

void CDownloadInfo::Abandon() {
    // Waits for a Store or PostEnd in progress, so no post follows once this returns.
    std::lock_guard lock(owner_lock_);
    abandoned_ = true;
}

void CDownloadInfo::Store(uint16_t mask, const Fill& fill) {
    Progress update;
    update.mask = mask;
    if (fill) fill(update);
    // The owner lock first, as PostEnd takes it: the wake is posted in the worker's order.
    std::lock_guard owner_lock(owner_lock_);
    if (abandoned()) return;  // nobody will read this worker's slot
    bool was_empty;
    {
        std::lock_guard lock(progress_lock_);
        was_empty = progress_.empty();
        // A waiting list entry or job result stays as it is; anything after it queues
        // behind it.
        if (!was_empty && !(progress_.back().mask & kMaskKeptInOrder)) {
            // The newcomer may itself be kept in order: 0x80 merged into 0x40 gives 0xC0, and the
            // next update queues behind it.
            progress_.back().Merge(std::move(update));
        } else {
            progress_.push_back(std::move(update));
        }
    }
    // One wake is enough, as TakeProgress takes the whole queue and leaves it empty.
    if (was_empty && owner) owner->PostQuietly(WM_DL_PROGRESS, this);
}

bool CDownloadInfo::Report(uint16_t mask, const Fill& fill) {
    if (abandoned() || cancel_event.IsSet()) return false;
    Store(mask, fill);
    return true;
}

void CDownloadInfo::ReportUncancelled(uint16_t mask, const Fill& fill) {
    Store(mask, fill);
}

std::vector<Progress> CDownloadInfo::TakeProgress() {
    std::lock_guard lock(progress_lock_);
    return std::exchange(progress_, {});
}

template <class Reply>
std::optional<Reply> CDownloadInfo::Ask(Question question) {
    if (abandoned() || cancel_event.IsSet() || !owner) return std::nullopt;
    // No lock is held while Send blocks; holding the owner lock would deadlock with Abandon on the
    // UI thread.
    return std::get<Reply>(owner->Send(this, std::move(question)));
}

std::optional<OverwriteAnswer> CDownloadInfo::AskOwner(const OverwriteQuestion& question) {
    return Ask<OverwriteAnswer>(question);
}

std::optional<PasswordAnswer> CDownloadInfo::AskOwner(const PasswordQuestion& question) {
    return Ask<PasswordAnswer>(question);
}

void CDownloadInfo::PostEnd(unsigned message_id) {
    std::lock_guard lock(owner_lock_);
    if (!abandoned() && owner) owner->Post(message_id, this);
}

void CDownloadInfo::SetTransfer(inet::Transfer* transfer) {
    std::lock_guard lock(transfer_lock_);
    transfer_ = transfer;
}

void CDownloadInfo::AbortTransfer() {
    // Held through Abort, so SetTransfer(nullptr) cannot return, and the transfer be destroyed,
    // midway.
    std::lock_guard lock(transfer_lock_);
    if (transfer_) transfer_->Abort();
}

}  // namespace engine

/*
 * Lets several connections fetch parts of one file at once and lets idle workers find files that
 * have parts to give. Take hands out a lane, Write stores its bytes and marks them done in the
 * record, and Release frees what the lane left over. SplitBoard lists the published files, and
 * WaitForWork picks one with work. Each class guards its state with its own lock_; the board's is
 * held while a file's is taken, so the reverse order could deadlock.
 */
#include "engine/split_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/download_info.h"
#include "engine/local_file.h"

namespace engine {

namespace {

// The record is saved after this many new bytes: a kill loses at most about this much per
// connection.
constexpr int64_t kSaveEvery = 1 << 20;
// Setting the cancel event does not notify the condition variables, so the waits wake this often
// to look at it.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

}  // namespace

SplitFile::SplitFile(std::string url, std::string control_path, int fd, SplitRecord record)
    : url_(std::move(url)),
      control_path_(std::move(control_path)),
      fd_(fd),
      record_(std::move(record)),
      done_at_start_(CoveredBytes(record_.done)) {}

// Owns the descriptor but saves no record: Close has to run first to keep the last unsaved ranges.
SplitFile::~SplitFile() {
    ::close(fd_);
}

int SplitFile::ActiveLanes() const {
    return static_cast<int>(
        std::count_if(lanes_.begin(), lanes_.end(), [](const Lane& l) { return l.active; }));
}

std::optional<SplitFile::Next> SplitFile::NextPartLocked() const {
    if (stopped() || ActiveLanes() >= kMaxSplitConnections) return std::nullopt;
    // What nobody fetches: the missing bytes less the rest of every part in work.
    std::vector<ByteRange> covered = record_.done;
    for (const Lane& l : lanes_) {
        // Only active lanes count, so the rest of a released part shows up as free again.
        if (l.active) AddRange(&covered, {l.pos, l.end});
    }
    std::vector<ByteRange> free = MissingRanges(covered, record_.version.size);
    if (!free.empty()) return Next{free.front(), -1};
    int largest = -1;
    auto rest = [this](int i) {
        const Lane& l = lanes_[static_cast<size_t>(i)];
        return l.end - l.reserved;
    };
    for (int i = 0; i < static_cast<int>(lanes_.size()); ++i) {
        if (lanes_[static_cast<size_t>(i)].active && (largest < 0 || rest(i) > rest(largest)))
            largest = i;
    }
    // Both halves must reach kMinSplitPart. The cut is measured from reserved, not pos, so bytes
    // being written stay with their lane: were the minimum 100, reserved 400 and end 1000 would
    // cut at 700 and hand out 700-1000.
    if (largest < 0 || rest(largest) < 2 * kMinSplitPart) return std::nullopt;
    const Lane& from = lanes_[static_cast<size_t>(largest)];
    return Next{{from.reserved + rest(largest) / 2, from.end}, largest};
}

std::optional<SplitFile::Part> SplitFile::Take(CDownloadInfo* by) {
    std::lock_guard lock(lock_);
    const std::optional<Next> next = NextPartLocked();
    if (!next) return std::nullopt;
    if (next->split_lane >= 0)
        lanes_[static_cast<size_t>(next->split_lane)].end = next->range.begin;
    lanes_.push_back({by, next->range.begin, next->range.end, next->range.begin, true});
    return Part{static_cast<int>(lanes_.size()) - 1, next->range.begin, next->range.end};
}

bool SplitFile::HasWork() const {
    std::lock_guard lock(lock_);
    return NextPartLocked().has_value();
}

SplitFile::Wrote SplitFile::Write(const Part& part, const char* data, size_t size, size_t* taken,
                                  platform::Error* error) {
    *taken = 0;
    int64_t at = 0, count = 0;
    {
        std::lock_guard lock(lock_);
        Lane& lane = lanes_[static_cast<size_t>(part.id)];
        if (stopped()) return Wrote::Stopped;
        at = lane.pos;
        count = std::min<int64_t>(static_cast<int64_t>(size), lane.end - lane.pos);
        // The lock is off during pwrite, and reserved keeps a split from cutting into these bytes.
        // Data past the lane's end is not taken: pos 1000, end 1500 and size 800 write 500.
        lane.reserved = at + count;
    }
    received_ += static_cast<int64_t>(size);
    for (int64_t written = 0; written < count;) {
        const ssize_t n = ::pwrite(fd_, data + written, static_cast<size_t>(count - written),
                                   static_cast<off_t>(at + written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A pwrite that returns 0 sets no errno, so it is reported as a full disk.
            FailSystem(error, n < 0 ? errno : ENOSPC);
            write_failed_ = true;
            Close();
            return Wrote::Failed;
        }
        written += n;
    }
    std::lock_guard lock(lock_);
    // Looked up again, as a Take may have added lanes or lowered this lane's end meanwhile. The
    // range joins done only now that its bytes are written.
    Lane& lane = lanes_[static_cast<size_t>(part.id)];
    lane.pos = at + count;
    AddRange(&record_.done, {at, at + count});
    unsaved_ += count;
    *taken = static_cast<size_t>(count);
    if (!stopped() && unsaved_ >= kSaveEvery) (void)SaveLocked(nullptr);
    if (lane.pos < lane.end) return Wrote::Taken;
    changed_cv_.notify_all();
    return Wrote::PartEnded;
}

void SplitFile::Release(const Part& part) {
    std::lock_guard lock(lock_);
    Lane& lane = lanes_[static_cast<size_t>(part.id)];
    lane.active = false;
    // Cleared under the lock so that Close and MarkChanged no longer reach the context, which has
    // to live until here.
    lane.by = nullptr;
    if (!stopped() && (lane.pos >= lane.end || unsaved_ > 0)) (void)SaveLocked(nullptr);
    changed_cv_.notify_all();
}

void SplitFile::MarkChanged() {
    std::lock_guard lock(lock_);
    changed_ = true;
    for (const Lane& l : lanes_) {
        if (l.active && l.by) l.by->AbortTransfer();
    }
    changed_cv_.notify_all();
}

void SplitFile::Close() {
    std::lock_guard lock(lock_);
    if (!stopped() && unsaved_ > 0) (void)SaveLocked(nullptr);
    closed_ = true;
    for (const Lane& l : lanes_) {
        if (l.active && l.by) l.by->AbortTransfer();
    }
    changed_cv_.notify_all();
}

bool SplitFile::Save(platform::Error* error) {
    std::lock_guard lock(lock_);
    return SaveLocked(error);
}

bool SplitFile::SaveLocked(platform::Error* error) {
    unsaved_ = 0;
    // A complete file needs no record: its owner removes it.
    if (CoveredBytes(record_.done) == record_.version.size) return true;
    return WriteSplitRecord(control_path_, record_, error);
}

bool SplitFile::Complete() const {
    std::lock_guard lock(lock_);
    return CoveredBytes(record_.done) == record_.version.size;
}

int64_t SplitFile::DoneBytes() const {
    std::lock_guard lock(lock_);
    return CoveredBytes(record_.done);
}

SplitFile::Waited SplitFile::WaitForEnd(const platform::Event& cancel) {
    std::unique_lock lock(lock_);
    for (;;) {
        // Looked at first, so a finished file counts as Complete even when it was stopped or
        // cancelled meanwhile.
        if (CoveredBytes(record_.done) == record_.version.size) return Waited::Complete;
        if (stopped()) return Waited::Stopped;
        if (cancel.IsSet()) return Waited::Cancelled;
        if (NextPartLocked()) return Waited::Work;
        changed_cv_.wait_for(lock, kWaitSlice);
    }
}

void SplitBoard::Reset() {
    std::lock_guard lock(lock_);
    undecided_ = 0;
    files_.clear();
}

void SplitBoard::JobUndecided() {
    std::lock_guard lock(lock_);
    ++undecided_;
}

void SplitBoard::JobDecided() {
    std::lock_guard lock(lock_);
    --undecided_;
    changed_.notify_all();
}

void SplitBoard::Publish(std::shared_ptr<SplitFile> file) {
    std::lock_guard lock(lock_);
    files_.push_back(std::move(file));
    changed_.notify_all();
}

void SplitBoard::Withdraw(const SplitFile* file) {
    std::lock_guard lock(lock_);
    std::erase_if(files_, [file](const auto& f) { return f.get() == file; });
    changed_.notify_all();
}

std::shared_ptr<SplitFile> SplitBoard::WaitForWork(const platform::Event& cancel) {
    std::unique_lock lock(lock_);
    for (;;) {
        // Undecided jobs may still publish a file, so waiting goes on for them. A job has to call
        // Publish before JobDecided, or a waiter could find nothing left and leave.
        if (cancel.IsSet() || (undecided_ <= 0 && files_.empty())) return nullptr;
        for (const auto& file : files_) {
            // Another worker may take the part first, so the caller's Take can still return
            // nullopt; the shared_ptr keeps the file alive through a Withdraw.
            if (file->HasWork()) return file;
        }
        // A part frees up without a word to the board: look again a little later.
        changed_.wait_for(lock, kWaitSlice);
    }
}

}  // namespace engine

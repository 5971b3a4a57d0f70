#pragma once
// A file fetched in ranges by several workers of a run at once: who fetches which part,
// the bytes written so far (in place, each part at its offset) and the control file that
// records them. The worker whose job the file is owns it; idle workers find it on the
// run's board and take parts of it.
//
// Threads: every member may be called from any worker thread; one lock guards the parts.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/split_state.h"
#include "platform/error.h"
#include "platform/sync.h"

namespace engine {

class CDownloadInfo;

// A part smaller than twice this is not split further: a new request would cost more than
// it gains.
inline constexpr int64_t kMinSplitPart = 1 << 20;
// At most this many connections fetch one file.
inline constexpr int kMaxSplitConnections = 3;

class SplitFile {
public:
    // `fd`: the local file, pre-sized; the object owns (and closes) it. `record`: what is
    // already written (nothing for a new file).
    SplitFile(std::string url, std::string control_path, int fd, SplitRecord record);
    ~SplitFile();
    SplitFile(const SplitFile&) = delete;
    SplitFile& operator=(const SplitFile&) = delete;

    const std::string& url() const { return url_; }
    const RemoteVersion& version() const { return record_.version; }

    // A part a connection fetches: [begin, end) as it was claimed; the end may move down
    // while it is fetched, when another connection takes the rest.
    struct Part {
        int id = -1;
        int64_t begin = 0, end = 0;
        bool operator==(const Part&) const = default;
    };
    // The first part nobody fetches, else the second half of the largest part in work
    // when that is big enough; nullopt when there is nothing to take now, or the file
    // already has kMaxSplitConnections connections.
    std::optional<Part> Take(CDownloadInfo* by);
    // Whether Take would give a part now.
    bool HasWork() const;

    enum class Wrote { Taken, PartEnded, Stopped, Failed };
    // Writes the bytes that arrived for the part at its position, as far as they still
    // belong to it: *taken of them. PartEnded when the part is complete (the rest of the
    // bytes belong to another part), Stopped when the file is given up or restarts,
    // Failed (with *error) when the local file takes no more.
    Wrote Write(const Part& part, const char* data, size_t size, size_t* taken,
                platform::Error* error);
    // The part's connection is done with it; what it did not fetch is free again.
    void Release(const Part& part);

    // The remote file is not the one the record is of: every connection stops and the
    // file is fetched anew.
    void MarkChanged();
    // The owner gives the file up (cancel, failure): the record is saved a last time,
    // every connection stops.
    void Close();
    bool changed() const { return changed_.load(); }
    bool stopped() const { return changed_.load() || closed_.load(); }
    // A write failed in one of the connections.
    bool write_failed() const { return write_failed_.load(); }

    // Writes the record into the control file now.
    [[nodiscard]] bool Save(platform::Error* error);
    bool Complete() const;
    int64_t DoneBytes() const;
    int64_t DoneAtStart() const { return done_at_start_; }
    // Bytes every connection received for the file.
    int64_t Received() const { return received_.load(); }

    enum class Waited { Complete, Work, Stopped, Cancelled };
    // The owner, out of parts: waits until the file is complete, a part is free, the file
    // stops, or `cancel` is set.
    Waited WaitForEnd(const platform::Event& cancel);

private:
    struct Lane {
        CDownloadInfo* by = nullptr;
        int64_t pos = 0;       // the next byte it writes
        int64_t end = 0;       // the end of its part, lowered by a steal
        int64_t reserved = 0;  // the end of the bytes it is writing now
        bool active = false;
    };
    // The part Take would give: a free range, or the rest of lane `split_lane` from the
    // range's begin on.
    struct Next {
        ByteRange range;
        int split_lane = -1;
    };
    std::optional<Next> NextPartLocked() const;
    bool SaveLocked(platform::Error* error);
    int ActiveLanes() const;

    const std::string url_;
    const std::string control_path_;
    const int fd_;
    mutable std::mutex lock_;
    std::condition_variable changed_cv_;
    SplitRecord record_;
    std::vector<Lane> lanes_;
    int64_t unsaved_ = 0;  // bytes written since the record was last saved
    const int64_t done_at_start_;
    std::atomic<int64_t> received_{0};
    std::atomic<bool> changed_{false}, closed_{false}, write_failed_{false};
};

// The split files of a run, where idle workers look for work.
class SplitBoard {
public:
    // Before the workers start.
    void Reset();
    // A worker took a job that may still become a split file, or knows now that it will
    // not (or published it).
    void JobUndecided();
    void JobDecided();
    void Publish(std::shared_ptr<SplitFile> file);
    void Withdraw(const SplitFile* file);
    // An idle worker: a file with a part to take, waiting while a job may still become one
    // or a published file may free a part; nullptr when none will, or on `cancel`.
    std::shared_ptr<SplitFile> WaitForWork(const platform::Event& cancel);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int undecided_ = 0;
    std::vector<std::shared_ptr<SplitFile>> files_;
};

}  // namespace engine

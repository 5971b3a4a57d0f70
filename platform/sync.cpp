#include "platform/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/xdg.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// Time-outs of years (and milliseconds::max()) mean "no limit"; they would overflow the clock.
Deadline DeadlineAfter(std::chrono::milliseconds timeout) {
    if (timeout >= std::chrono::hours(24 * 365 * 10)) return std::nullopt;
    return Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
}

template <typename Pred>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               const Deadline& deadline, Pred pred) {
    if (!deadline) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_until(lock, *deadline, pred);
}

}  // namespace

// A thread in WaitForEither registers one of these with both events; Set() raises it.
struct EventWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
};

// Lock order: an event's mutex before a waiter's mutex.
struct Event::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool set = false;
    std::vector<EventWaiter*> waiters;
};

Event::Event(enum Reset reset, bool initially_set)
    : state_(std::make_shared<State>()), reset_(reset) {
    state_->set = initially_set;
}

void Event::Set() {
    std::lock_guard lock(state_->mutex);
    state_->set = true;
    state_->cv.notify_all();
    for (EventWaiter* w : state_->waiters) {
        std::lock_guard wl(w->mutex);
        w->signalled = true;
        w->cv.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard lock(state_->mutex);
    state_->set = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(state_->mutex);
    return state_->set;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (!WaitUntil(state_->cv, lock, DeadlineAfter(timeout), [&] { return state_->set; }))
        return false;
    if (reset_ == Reset::Auto) state_->set = false;
    return true;
}

WaitResult WaitForEither(Event& first, Event& second, std::chrono::milliseconds timeout) {
    if (first.state_ == second.state_) return first.Wait(timeout) ? kWaitFirst : kWaitTimedOut;
    const Deadline deadline = DeadlineAfter(timeout);
    EventWaiter waiter;
    for (Event* e : {&first, &second}) {
        std::lock_guard lock(e->state_->mutex);
        e->state_->waiters.push_back(&waiter);
    }
    WaitResult result = kWaitTimedOut;
    for (;;) {
        {
            // Both under lock at once, so "both set" is seen as such and first wins.
            std::scoped_lock both(first.state_->mutex, second.state_->mutex);
            Event* winner = first.state_->set ? &first : second.state_->set ? &second : nullptr;
            if (winner) {
                if (winner->reset_ == Event::Reset::Auto) winner->state_->set = false;
                result = winner == &first ? kWaitFirst : kWaitSecond;
                break;
            }
        }
        std::unique_lock wl(waiter.mutex);
        if (!WaitUntil(waiter.cv, wl, deadline, [&] { return waiter.signalled; })) break;
        waiter.signalled = false;
    }
    for (Event* e : {&first, &second}) {
        std::lock_guard lock(e->state_->mutex);
        std::erase(e->state_->waiters, &waiter);
    }
    return result;
}

namespace {

// The process's view of one lock file: which thread holds it and how often. Threads of
// this process queue here; only the holder has the file open and flocked.
struct LockSlot {
    std::mutex mutex;
    std::condition_variable cv;
    std::thread::id owner;
    int depth = 0;
    int fd = -1;
};

// Slots by lock-file path. A child made by fork starts with a table of its own: the
// parent's holders are not its threads.
std::shared_ptr<LockSlot> SlotFor(const std::string& path) {
    struct Table {
        std::mutex mutex;
        std::map<std::string, std::shared_ptr<LockSlot>> slots;
        pid_t pid = getpid();
    };
    static Table* table = new Table;  // never destroyed: locks may be released at exit
    if (table->pid != getpid()) table = new Table;
    std::lock_guard lock(table->mutex);
    auto& slot = table->slots[path];
    if (!slot) slot = std::make_shared<LockSlot>();
    return slot;
}

bool FlockUntil(int fd, const Deadline& deadline) {
    for (;;) {
        if (flock(fd, deadline ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || Clock::now() >= *deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // flock has no time-out
    }
}

bool Acquire(LockSlot& slot, const std::string& path, const Deadline& deadline) {
    std::unique_lock lock(slot.mutex);
    const auto me = std::this_thread::get_id();
    if (slot.depth > 0 && slot.owner == me) {
        ++slot.depth;
        return true;
    }
    if (!WaitUntil(slot.cv, lock, deadline, [&] { return slot.depth == 0; })) return false;
    slot.owner = me;
    slot.depth = 1;
    lock.unlock();  // other threads now wait on depth; the flock wait must not block them here
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0 && FlockUntil(fd, deadline);
    lock.lock();
    if (!ok) {
        if (fd >= 0) close(fd);
        slot.depth = 0;
        slot.owner = {};
        slot.cv.notify_one();
        return false;
    }
    slot.fd = fd;
    return true;
}

bool Release(LockSlot& slot) {
    std::lock_guard lock(slot.mutex);
    if (slot.depth == 0 || slot.owner != std::this_thread::get_id()) return false;
    if (--slot.depth == 0) {
        close(slot.fd);  // drops the flock
        slot.fd = -1;
        slot.owner = {};
        slot.cv.notify_one();
    }
    return true;
}

// Only letters, digits, "-", "_" and "." reach the file name, so no name leaves the folder.
std::string LockFileName(const std::string& name) {
    std::string safe = "rakuda-";
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        safe += plain ? c : '_';
    }
    return safe + ".lock";
}

}  // namespace

NamedLock::NamedLock(std::string name)
    : name_(std::move(name)), path_(RuntimeDir() + "/" + LockFileName(name_)) {}

NamedLock::~NamedLock() {
    for (; held_ > 0; --held_) Release(*SlotFor(path_));
}

bool NamedLock::Lock() {
    return TryLockFor(std::chrono::milliseconds::max());
}

bool NamedLock::TryLockFor(std::chrono::milliseconds timeout) {
    if (!Acquire(*SlotFor(path_), path_, DeadlineAfter(timeout))) return false;
    ++held_;
    return true;
}

void NamedLock::Unlock() {
    if (held_ > 0 && Release(*SlotFor(path_))) --held_;
}

}  // namespace platform

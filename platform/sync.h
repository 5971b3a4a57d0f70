#pragma once
// Synchronisation objects with the semantics the workers rely on: manual- and auto-reset
// events, a wait on two events where the first has precedence, and a lock shared by every
// process of the user.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// What WaitForEither saw. Unscoped, with the numbers it always answered, so that callers
// that compare with those numbers keep their meaning.
enum WaitResult { kWaitTimedOut = -1, kWaitFirst = 0, kWaitSecond = 1 };

class Event {
public:
    enum class Reset { Manual, Auto };
    Event(Reset reset, bool initially_set);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;  // does not consume an auto-reset event
    // Waits until set (an auto-reset event is consumed); false on time-out.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

private:
    friend WaitResult WaitForEither(Event&, Event&, std::chrono::milliseconds);
    struct State;
    std::shared_ptr<State> state_;
    enum Reset reset_;  // "enum": the member function Reset hides the type here
};

// Waits until `first` or `second` is set. When both are set, first wins; the event that
// wins is consumed if it is auto-reset, the other is left as it is.
[[nodiscard]] WaitResult WaitForEither(
    Event& first, Event& second,
    std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

// A named lock shared by every process (and thread) of the user: an advisory lock (flock) on
// a file in the user's runtime folder. Like a Windows mutex it belongs to a thread: the
// thread that holds it may lock it again (also through another NamedLock of the same name)
// and must unlock it as often; other threads and processes wait. Lock() blocks;
// TryLockFor gives up after the time-out. Unlock() is called on the locking thread.
class NamedLock {
public:
    explicit NamedLock(std::string name);
    ~NamedLock();  // releases what this object still holds
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    [[nodiscard]] bool Lock();
    [[nodiscard]] bool TryLockFor(std::chrono::milliseconds timeout);
    void Unlock();
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string path_;  // the lock file, fixed at construction
    int held_ = 0;      // acquisitions through this object not yet released
};

// RAII holder of a NamedLock.
class NamedLockGuard {
public:
    explicit NamedLockGuard(NamedLock& lock) : lock_(lock), locked_(lock.Lock()) {}
    ~NamedLockGuard() {
        if (locked_) lock_.Unlock();
    }
    bool locked() const { return locked_; }

private:
    NamedLock& lock_;
    bool locked_;
};

}  // namespace platform

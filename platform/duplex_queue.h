#pragma once
// A queue into one consuming thread (the UI thread) from any number of producers. Posted
// messages wait in order and their producer goes on; a sent message blocks its producer
// until the consumer has answered it, by value. Sent messages are handled before posted
// ones, as a window handles them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace platform {

template <class Posted, class Sent, class Answer = int>
class DuplexQueue {
public:
    using OnSent = std::function<Answer(Sent&)>;
    using OnPosted = std::function<void(Posted&)>;

    // Any thread. The consumer may destroy the queue as soon as it has the message: the
    // lock is held until this call is done with the queue.
    void Post(Posted message) {
        std::lock_guard lock(lock_);
        posted_.push_back(std::move(message));
        Arrived();
    }

    // Any thread: a message that may wait for the consumer's next look. While the consumer
    // has promised to look again soon (StartPolling) it wakes nobody, so a stream of
    // updates costs no wake-ups; otherwise it is a Post.
    void PostQuietly(Posted message) {
        std::lock_guard lock(lock_);
        posted_.push_back(std::move(message));
        if (!polling_) Arrived();
    }

    // Consumer: promises to dispatch again within its poll interval until EndPolling.
    void StartPolling() {
        std::lock_guard lock(lock_);
        polling_ = true;
    }
    // Consumer: ends the promise; answers false when messages wait, which the next
    // dispatch finds (an event loop must dispatch them now: nothing else will wake it).
    bool EndPolling() {
        std::lock_guard lock(lock_);
        polling_ = false;
        return sent_.empty() && posted_.empty();
    }

    // Any thread: blocks until the consumer has answered. While no consumer has taken the
    // message, `give_up` (may be empty) is asked every 50 ms; when it answers true the
    // message is withdrawn and `withdrawn` answered.
    Answer Send(Sent message, const std::function<bool()>& give_up = {}, Answer withdrawn = {}) {
        Pending pending{std::move(message)};
        std::unique_lock lock(lock_);
        sent_.push_back(&pending);
        Arrived();
        while (!pending.done) {
            if (!give_up) {
                pending.answered.wait(lock, [&] { return pending.done; });
                break;
            }
            if (!pending.taken && give_up()) {
                std::erase(sent_, &pending);
                return withdrawn;
            }
            pending.answered.wait_for(lock, std::chrono::milliseconds(50));
        }
        return pending.answer;
    }

    // Consumer: handles one message, waiting up to `timeout` for one; false when none came.
    bool DispatchOne(const OnSent& on_sent, const OnPosted& on_posted,
                     std::chrono::milliseconds timeout) {
        std::unique_lock lock(lock_);
        arrived_.wait_for(lock, timeout, [&] { return !sent_.empty() || !posted_.empty(); });
        return HandleNext(lock, on_sent, &on_posted);
    }

    // Consumer: handles every sent message that is waiting now, none of the posted ones.
    void ServeSent(const OnSent& on_sent) {
        std::unique_lock lock(lock_);
        while (HandleNext(lock, on_sent, nullptr)) {
        }
    }

    // Consumer: drops the posted messages for which `drop` answers true.
    template <class Drop>
    void ForgetPosted(Drop drop) {
        std::lock_guard lock(lock_);
        std::erase_if(posted_, drop);
    }

    // Called on the producer's thread each time a message has been queued (a sent one
    // before its sender blocks), e.g. to wake an event loop that then dispatches. Set it
    // before any producer runs.
    void SetArrivalHook(std::function<void()> hook) { arrival_hook_ = std::move(hook); }

private:
    struct Pending {
        explicit Pending(Sent m) : message(std::move(m)) {}
        Sent message;
        Answer answer{};
        bool taken = false, done = false;
        std::condition_variable answered;  // its sender alone waits here
    };

    void Arrived() {
        arrived_.notify_one();  // one consumer
        if (arrival_hook_) arrival_hook_();
    }

    // Takes the next message under the lock; handles it without.
    bool HandleNext(std::unique_lock<std::mutex>& lock, const OnSent& on_sent,
                    const OnPosted* on_posted) {
        if (!sent_.empty()) {
            Pending* pending = sent_.front();
            sent_.pop_front();
            pending->taken = true;
            lock.unlock();
            Answer answer = on_sent(pending->message);
            lock.lock();
            pending->answer = std::move(answer);
            pending->done = true;
            pending->answered.notify_one();
            return true;
        }
        if (on_posted && !posted_.empty()) {
            Posted posted = std::move(posted_.front());
            posted_.pop_front();
            lock.unlock();
            (*on_posted)(posted);
            lock.lock();
            return true;
        }
        return false;
    }

    std::mutex lock_;
    std::condition_variable arrived_;  // the consumer waits for messages
    std::deque<Pending*> sent_;
    std::deque<Posted> posted_;
    bool polling_ = false;
    std::function<void()> arrival_hook_;
};

}  // namespace platform

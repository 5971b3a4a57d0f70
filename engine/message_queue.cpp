#include "engine/message_queue.h"

#include <algorithm>

void MessageQueue::Post(unsigned message, CDownloadInfo* info) {
    {
        std::lock_guard lock(lock_);
        posted_.push_back({message, info});
    }
    arrived_.notify_all();
    if (arrival_hook_) arrival_hook_();
}

int MessageQueue::Send(unsigned message, CDownloadInfo* info) {
    Sent sent{message, info};
    std::unique_lock lock(lock_);
    sent_.push_back(&sent);
    arrived_.notify_all();
    if (arrival_hook_) arrival_hook_();
    answered_.wait(lock, [&] { return sent.done; });
    return sent.answer;
}

bool MessageQueue::HandleNext(std::unique_lock<std::mutex>& lock, const MessageHandler& handler,
                              bool sent_only) {
    if (!sent_.empty()) {
        Sent* sent = sent_.front();
        sent_.pop_front();
        lock.unlock();
        int answer = handler(sent->message, sent->info);
        lock.lock();
        sent->answer = answer;
        sent->done = true;
        answered_.notify_all();
        return true;
    }
    if (!sent_only && !posted_.empty()) {
        Posted posted = posted_.front();
        posted_.pop_front();
        lock.unlock();
        handler(posted.message, posted.info);
        lock.lock();
        return true;
    }
    return false;
}

bool MessageQueue::DispatchOne(const MessageHandler& handler, std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    arrived_.wait_for(lock, timeout, [&] { return !sent_.empty() || !posted_.empty(); });
    return HandleNext(lock, handler, false);
}

void MessageQueue::ServeSent(const MessageHandler& handler) {
    std::unique_lock lock(lock_);
    while (HandleNext(lock, handler, true)) {
    }
}

void MessageQueue::Forget(const CDownloadInfo* info) {
    std::lock_guard lock(lock_);
    std::erase_if(posted_, [info](const Posted& p) { return p.info == info; });
}

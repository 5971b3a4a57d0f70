#pragma once
// Worker messages into the UI thread. Posted messages wait in order; a sent message blocks
// its worker until the UI thread has handled it and answers its result. Sent messages are
// handled before posted ones, as a window handles them.
#include <chrono>
#include <functional>

#include "engine/download_info.h"
#include "platform/duplex_queue.h"

namespace engine {

using MessageHandler = std::function<int(unsigned message, CDownloadInfo* info)>;

// The owner side the controller needs besides Post and Send: while it waits for a worker
// to end it must still answer that worker's questions, and it must drop the messages of a
// context before that context goes away.
class OwnerChannel : public DownloadOwner {
public:
    // UI thread: handles every sent message that is waiting now.
    virtual void ServeSent(const MessageHandler& handler) = 0;
    // UI thread: drops the posted messages of info.
    virtual void Forget(const CDownloadInfo* info) = 0;
};

// The channel of the CLI and the tests: a plain queue the UI thread pumps.
class MessageQueue : public OwnerChannel {
public:
    // Worker threads.
    void Post(unsigned message, CDownloadInfo* info) override;
    void PostQuietly(unsigned message, CDownloadInfo* info) override;
    int Send(unsigned message, CDownloadInfo* info) override;

    // UI thread: handles one message, waiting up to `timeout` for one; false when none came.
    bool DispatchOne(const MessageHandler& handler, std::chrono::milliseconds timeout);
    void ServeSent(const MessageHandler& handler) override;
    void Forget(const CDownloadInfo* info) override;
    // UI thread: while it dispatches at least every poll interval anyway (a loop with a
    // timeout, a timer), progress wakes it no more. EndPolling answers false when messages
    // wait.
    void StartPolling() { queue_.StartPolling(); }
    bool EndPolling() { return queue_.EndPolling(); }

    // Called on the worker thread each time a message has been queued (a sent one before
    // its sender blocks), e.g. to wake an event loop that then dispatches. Set it before
    // any worker runs.
    void SetArrivalHook(std::function<void()> hook) { queue_.SetArrivalHook(std::move(hook)); }

private:
    struct Message {
        unsigned message;
        CDownloadInfo* info;
    };
    platform::DuplexQueue<Message, Message> queue_;
};

// The length of a dispatch loop that looks at least every poll interval: progress wakes
// nobody meanwhile.
class PollingScope {
public:
    explicit PollingScope(MessageQueue& queue) : queue_(queue) { queue_.StartPolling(); }
    ~PollingScope() { (void)queue_.EndPolling(); }
    PollingScope(const PollingScope&) = delete;
    PollingScope& operator=(const PollingScope&) = delete;

private:
    MessageQueue& queue_;
};

}  // namespace engine

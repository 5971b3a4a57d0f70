#pragma once
// Worker messages into the UI thread. Posted messages wait in order; a question blocks its
// worker until the UI thread has answered it. Questions are handled before posted messages,
// as a window handles sent messages.
#include <chrono>
#include <functional>

#include "engine/download_info.h"
#include "platform/duplex_queue.h"

namespace engine {

// What the UI thread does with a worker's questions: answers each by value.
using QuestionHandler = std::function<Answer(CDownloadInfo* info, const Question& question)>;
// ... and with all of a worker's messages.
struct MessageHandler {
    std::function<void(unsigned message, CDownloadInfo* info)> posted;
    QuestionHandler question;
};

// The owner side the controller needs besides Post and Send: while it waits for a worker
// to end it must still answer that worker's questions, and it must drop the messages of a
// context before that context goes away.
class OwnerChannel : public DownloadOwner {
public:
    // UI thread: answers every question that is waiting now.
    virtual void ServeSent(const QuestionHandler& answer) = 0;
    // UI thread: drops the posted messages of info.
    virtual void Forget(const CDownloadInfo* info) = 0;
};

// The channel of the CLI and the tests: a plain queue the UI thread pumps.
class MessageQueue : public OwnerChannel {
public:
    // Worker threads.
    void Post(unsigned message, CDownloadInfo* info) override;
    void PostQuietly(unsigned message, CDownloadInfo* info) override;
    Answer Send(CDownloadInfo* info, Question question) override;

    // UI thread: handles one message, waiting up to `timeout` for one; false when none came.
    bool DispatchOne(const MessageHandler& handler, std::chrono::milliseconds timeout);
    void ServeSent(const QuestionHandler& answer) override;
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
    struct Asked {
        CDownloadInfo* info;
        Question question;
    };
    platform::DuplexQueue<Message, Asked, Answer> queue_;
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

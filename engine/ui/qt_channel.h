#pragma once
// The worker messages of a run carried into the Qt UI thread. A posted message waits in
// order and its worker goes on; a sent message blocks its worker until the UI thread has
// answered it. Each arrival queues a call into the UI thread's event loop, which then
// dispatches; the sent ones stay in their own queue, so the stop procedure can still answer
// them (ServeSent) while it waits for a worker to end.
#include <QObject>

class QTimer;

#include "engine/message_queue.h"

namespace engine {

class QtOwnerChannel : public MessageQueue {
public:
    // Made on the UI thread; the handler runs there for every message. A worker that the
    // stop procedure abandoned keeps its channel until a later run reaps it: an owner that
    // goes away before the process ends uses the process's channel instead.
    explicit QtOwnerChannel(MessageHandler handler = nullptr);
    ~QtOwnerChannel() override;
    QtOwnerChannel(const QtOwnerChannel&) = delete;
    QtOwnerChannel& operator=(const QtOwnerChannel&) = delete;

    // The channel of the main view, never destroyed.
    static QtOwnerChannel& ForProcess();

    // UI thread: who handles the messages from now on; null drops them (a sent question is
    // answered 2, cancel or skip).
    void SetHandler(MessageHandler handler) { handler_ = std::move(handler); }
    // UI thread: handles every message waiting now; the queued wake-up calls it.
    void Drain();

private:
    MessageHandler handler_;
    QObject* receiver_;  // lives in the UI thread
    QTimer* poll_;       // the next look while messages keep coming
};

}  // namespace engine

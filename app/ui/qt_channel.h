#pragma once
// The worker messages of a run carried into the Qt UI thread. A posted message waits in
// order and its worker goes on; a sent message blocks its worker until the UI thread has
// answered it. Each arrival queues a call into the UI thread's event loop, which then
// dispatches; the sent ones stay in their own queue, so the stop procedure can still answer
// them (ServeSent) while it waits for a worker to end.
#include <QObject>

#include "engine/message_queue.h"

class QtOwnerChannel : public MessageQueue {
public:
    // The handler runs on the UI thread for every message; it must outlive the channel.
    explicit QtOwnerChannel(MessageHandler handler);
    ~QtOwnerChannel() override;

    // UI thread: handles every message waiting now; the queued wake-up calls it.
    void Drain();

private:
    MessageHandler handler_;
    QObject* receiver_;  // lives in the UI thread; owned here
};

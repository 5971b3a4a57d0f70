#pragma once
// The worker messages of a run carried into the Qt UI thread. A posted message waits in
// order and its worker goes on; a question blocks its worker until the UI thread has
// answered it. Each arrival queues a call into the UI thread's event loop, which then
// dispatches; the questions stay in their own queue, so the stop procedure can still answer
// them (ServeSent) while it waits for a worker to end.
//
// One per program: the application object makes it and passes it down to the main view's
// controller.
#include <QObject>

class QTimer;

#include "engine/message_queue.h"

namespace engine {

class QtOwnerChannel : public MessageQueue {
public:
    // Made on the UI thread; the handler runs there for every message.
    QtOwnerChannel();
    ~QtOwnerChannel() override;
    QtOwnerChannel(const QtOwnerChannel&) = delete;
    QtOwnerChannel& operator=(const QtOwnerChannel&) = delete;

    // UI thread: who handles the messages from now on; none drops them and answers each
    // question as nobody there would (Unanswered).
    void SetHandler(MessageHandler handler) { handler_ = std::move(handler); }
    // UI thread: handles every message waiting now; the queued wake-up calls it.
    void Drain();

private:
    MessageHandler handler_;
    QObject* receiver_;  // lives in the UI thread
    QTimer* poll_;       // the next look while messages keep coming
};

}  // namespace engine

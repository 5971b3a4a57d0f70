/*
 * Pairs each worker message with its context pointer and leaves order, blocking and waking to the
 * shared queue template.
 */
#include "engine/message_queue.h"

namespace engine {

void MessageQueue::Post(unsigned message, CDownloadInfo* info) {
    queue_.Post({message, info});
}

void MessageQueue::PostQuietly(unsigned message, CDownloadInfo* info) {
    queue_.PostQuietly({message, info});
}

int MessageQueue::Send(unsigned message, CDownloadInfo* info) {
    return queue_.Send({message, info});
}

bool MessageQueue::DispatchOne(const MessageHandler& handler, std::chrono::milliseconds timeout) {
    // The first callback returns the handler's result for a waiting sender; the second serves
    // posted messages and drops it.
    return queue_.DispatchOne([&](Message& m) { return handler(m.message, m.info); },
                              [&](Message& m) { handler(m.message, m.info); }, timeout);
}

void MessageQueue::ServeSent(const MessageHandler& handler) {
    queue_.ServeSent([&](Message& m) { return handler(m.message, m.info); });
}

void MessageQueue::Forget(const CDownloadInfo* info) {
    // Compares the pointer only; info is not dereferenced.
    queue_.ForgetPosted([info](const Message& m) { return m.info == info; });
}

}  // namespace engine

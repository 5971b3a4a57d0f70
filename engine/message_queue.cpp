/*
 * Binds the engine's message interface to one platform::DuplexQueue: the methods pack their
 * arguments into a Message or an Asked, or unpack them for the handlers, and ordering and blocking
 * are left to the queue.
 */
#include "engine/message_queue.h"

namespace engine {

void MessageQueue::Post(unsigned message, CDownloadInfo* info) {
    queue_.Post({message, info});
}

void MessageQueue::PostQuietly(unsigned message, CDownloadInfo* info) {
    queue_.PostQuietly({message, info});
}

Answer MessageQueue::Send(CDownloadInfo* info, Question question) {
    return queue_.Send({info, std::move(question)});
}

bool MessageQueue::DispatchOne(const MessageHandler& handler, std::chrono::milliseconds timeout) {
    return queue_.DispatchOne([&](Asked& a) { return handler.question(a.info, a.question); },
                              [&](Message& m) { handler.posted(m.message, m.info); }, timeout);
}

void MessageQueue::ServeSent(const QuestionHandler& answer) {
    queue_.ServeSent([&](Asked& a) { return answer(a.info, a.question); });
}

void MessageQueue::Forget(const CDownloadInfo* info) {
    // Matches by address alone, so info is not dereferenced here.
    queue_.ForgetPosted([info](const Message& m) { return m.info == info; });
}

}  // namespace engine

#include "engine/ui/qt_channel.h"

#include <QMetaObject>
#include <QTimer>
#include <chrono>

namespace engine {

QtOwnerChannel::QtOwnerChannel() : receiver_(new QObject), poll_(new QTimer(receiver_)) {
    poll_->setSingleShot(true);
    poll_->setInterval(50);
    QObject::connect(poll_, &QTimer::timeout, receiver_, [this] { Drain(); });
    SetArrivalHook([this] {
        QMetaObject::invokeMethod(
            receiver_, [this] { Drain(); }, Qt::QueuedConnection);
    });
}

QtOwnerChannel::~QtOwnerChannel() {
    // Wake-ups still queued die with their receiver.
    delete receiver_;
}

void QtOwnerChannel::Drain() {
    const MessageHandler handler{[this](unsigned message, CDownloadInfo* info) {
                                     if (handler_.posted) handler_.posted(message, info);
                                 },
                                 [this](CDownloadInfo* info, const Question& question) {
                                     return handler_.question ? handler_.question(info, question)
                                                              : Unanswered(question);
                                 }};
    // While messages keep coming the channel looks again every 50 ms, so progress wakes
    // nobody; once a look finds none, the next message wakes it again.
    for (;;) {
        bool handled = false;
        while (DispatchOne(handler, std::chrono::milliseconds(0))) handled = true;
        if (handled) {
            StartPolling();
            poll_->start();
            return;
        }
        if (EndPolling()) return;
    }
}

}  // namespace engine

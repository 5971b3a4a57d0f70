#include "engine/ui/qt_channel.h"

#include <QMetaObject>
#include <QTimer>
#include <chrono>

namespace engine {

namespace {

// The answer of a question nobody is there to handle: cancel (password) and skip (overwrite).
constexpr int kNobodyAnswers = 2;

}  // namespace

QtOwnerChannel& QtOwnerChannel::ForProcess() {
    static QtOwnerChannel* channel = new QtOwnerChannel;
    return *channel;
}

QtOwnerChannel::QtOwnerChannel(MessageHandler handler)
    : handler_(std::move(handler)), receiver_(new QObject), poll_(new QTimer(receiver_)) {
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
    const MessageHandler handler = [this](unsigned message, CDownloadInfo* info) {
        return handler_ ? handler_(message, info) : kNobodyAnswers;
    };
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

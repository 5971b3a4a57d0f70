/*
 * Turns each message arrival into a queued call on the receiver's thread that empties the queue
 * without waiting, so one wake-up may serve several messages.
 */
#include "app/ui/qt_channel.h"

#include <QMetaObject>
#include <chrono>

QtOwnerChannel::QtOwnerChannel(MessageHandler handler)
    : handler_(std::move(handler)), receiver_(new QObject) {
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
    while (DispatchOne(handler_, std::chrono::milliseconds(0))) {
    }
}

#include "engine/ui/qt_channel.h"

#include <QMetaObject>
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
    const MessageHandler handler = [this](unsigned message, CDownloadInfo* info) {
        return handler_ ? handler_(message, info) : kNobodyAnswers;
    };
    while (DispatchOne(handler, std::chrono::milliseconds(0))) {
    }
}

}  // namespace engine

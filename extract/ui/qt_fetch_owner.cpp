/*
 * Carries worker arrivals over to the UI thread: the hook only queues a Drain call on receiver_,
 * and Drain dispatches until DispatchOne returns false.
 */
#include "extract/ui/qt_fetch_owner.h"

#include <QMetaObject>
#include <chrono>

namespace extract {

QtFetchOwner::QtFetchOwner(engine::Prompter& prompter, DoneHandler on_done)
    : prompter_(prompter), on_done_(std::move(on_done)), receiver_(new QObject) {
    SetArrivalHook([this] {
        QMetaObject::invokeMethod(
            receiver_, [this] { Drain(); }, Qt::QueuedConnection);
    });
}

QtFetchOwner::~QtFetchOwner() {
    delete receiver_;
}

void QtFetchOwner::Drain() {
    // The zero timeout keeps the event loop from being held up waiting for more.
    while (DispatchOne(prompter_, on_done_, std::chrono::milliseconds(0))) {
    }
}

}  // namespace extract

#pragma once
// The owner of a wizard page's fetches inside the Qt event loop: each completion message
// and password question of a worker wakes the UI thread, which answers the question through
// the prompter or hands the message to the page. UI thread, except the workers' calls.
#include <QObject>
#include <functional>

#include "extract/html_fetch.h"

namespace extract {

class QtFetchOwner : public HtmlFetchQueue {
public:
    // prompter asks the password questions; on_done gets each completion message. Both
    // must outlive every fetch of this owner (the sheet stops them before it goes).
    QtFetchOwner(engine::Prompter& prompter, DoneHandler on_done);
    ~QtFetchOwner() override;
    QtFetchOwner(const QtFetchOwner&) = delete;
    QtFetchOwner& operator=(const QtFetchOwner&) = delete;

private:
    void Drain();

    engine::Prompter& prompter_;
    DoneHandler on_done_;
    QObject* receiver_;  // lives in the UI thread; wake-ups still queued die with it
};

}  // namespace extract

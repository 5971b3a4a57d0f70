#pragma once
// The fetch of an HTML document for the extraction: a worker thread per job reads the page
// (HTTP, HTTPS or a local file), asks again when the server is busy, asks once for a user
// name and password, and posts one completion message with the result code to its owner.
#include <chrono>
#include <functional>
#include <string>

#include "engine/prompter.h"
#include "extract/html_down_info.h"
#include "platform/duplex_queue.h"

namespace platform {
class Event;
}

namespace extract {

// The completion message: the first parameter is the result code, the second the job.
inline constexpr unsigned WM_HTML_FETCH_DONE = 0x407;

// How many bytes a page may have; a larger body ends the fetch with FetchResult::NoMemory.
inline constexpr size_t kMaxPageBytes = size_t{256} << 20;

// The error text of a final answer that was not 200.
std::string FetchStatusText(int status);

// The page's owner as its worker sees it. Both calls come from the worker thread.
class HtmlFetchOwner {
public:
    virtual ~HtmlFetchOwner() = default;
    // Queues the completion message for the UI thread; must not block.
    virtual void Post(unsigned message, FetchResult result, CHtmlDownInfo* job) = 0;
    // Has the UI thread ask the user (Prompter::AskPassword) while the worker waits; answers
    // engine::msgbox::kIdOk or engine::msgbox::kIdCancel. Must answer kIdCancel soon after `stop`
    // is set, also when the UI thread never gets to the question.
    virtual int AskPassword(engine::PasswordQuestion& question, const platform::Event& stop) = 0;
};

// The owner of the CLI and the tests: a plain queue that the UI thread pumps.
class HtmlFetchQueue : public HtmlFetchOwner {
public:
    void Post(unsigned message, FetchResult result, CHtmlDownInfo* job) override;
    int AskPassword(engine::PasswordQuestion& question, const platform::Event& stop) override;

    using DoneHandler = std::function<void(FetchResult result, CHtmlDownInfo* job)>;
    // UI thread: answers a waiting password question through the prompter, else hands one
    // completion message to on_done; waits up to `timeout` for either. false when none came.
    bool DispatchOne(engine::Prompter& prompter, const DoneHandler& on_done,
                     std::chrono::milliseconds timeout);
    // Called on the producing thread after each arrival: lets an event loop wake up.
    void SetArrivalHook(std::function<void()> hook) { queue_.SetArrivalHook(std::move(hook)); }

private:
    struct Done {
        FetchResult result;
        CHtmlDownInfo* job;
    };
    platform::DuplexQueue<Done, engine::PasswordQuestion*> queue_;
};

}  // namespace extract

// The list entry a worker's progress names: the first entry with its URL, also after the
// list has changed under a run.
#include <gtest/gtest.h>

#include "engine/download_controller.h"
#include "tests/engine/controller_fakes.h"

using engine::CDownloadInfo;
using engine::CDownloadRun;
using engine::DownloadController;
using engine::kMaskListEntry;
using engine::MessageQueue;
using engine::Progress;
using engine::WM_DL_PROGRESS;
using settings::AppRunState;

namespace {

using namespace controller_fakes;

class ListEntry : public ::testing::Test {
protected:
    ListEntry()
        : controller(
              view, prompter, steps, app, channel, [](CDownloadInfo*) {}, shared_run) {}

    // Shows the list bit of a progress message for `url` with the tick cleared.
    void Show(const std::string& url) {
        CDownloadInfo& w = controller.worker(0);
        ASSERT_TRUE(w.Report(kMaskListEntry, [&](Progress& p) {
            p.list_url = url;
            p.list_check = 0;
        }));
        controller.HandleMessage(WM_DL_PROGRESS, &w);
    }
    void TickAll() {
        for (auto& item : view.items) item.checked = true;
    }

    FakeView view;
    FakePrompter prompter;
    FakeSteps steps;
    AppRunState app;
    std::shared_ptr<MessageQueue> channel = std::make_shared<MessageQueue>();
    MessageQueue& queue = *channel;
    std::shared_ptr<CDownloadRun> shared_run = std::make_shared<CDownloadRun>();
    CDownloadRun& run = *shared_run;
    DownloadController controller;
};

TEST_F(ListEntry, FirstEntryOfTheUrlEvenWhenTheListChanges) {
    view.items = {{"http://h/a", true}, {"http://h/b", true}, {"http://h/b", true}};
    Show("http://h/b");
    EXPECT_EQ(view.Ticks(), (std::vector<bool>{true, false, true}));

    // Entries put before it: the entry it found first now holds another URL.
    view.items.insert(view.items.begin(), {{"http://h/c", true}, {"http://h/d", true}});
    TickAll();
    Show("http://h/b");
    EXPECT_EQ(view.Ticks(), (std::vector<bool>{true, true, true, false, true}));

    // Entries taken away, the URL's first entry among them.
    view.items.erase(view.items.begin(), view.items.begin() + 4);
    TickAll();
    Show("http://h/b");
    EXPECT_EQ(view.Ticks(), (std::vector<bool>{false}));

    Show("http://h/gone");
    EXPECT_EQ(view.Ticks(), (std::vector<bool>{false}));
}

}  // namespace

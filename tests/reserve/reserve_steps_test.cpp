/*
 * Checks the steps that bring a stored reserve set into a view, write the view's ticks back to the
 * store, delete a set and advance a queue of sets. The fixture saves the sets "first" and "second"
 * before a test body runs, and the steps share that store with a headless view, a run state and a
 * download run that the tests inspect. Results show up as return values, status text, callback
 * notes and the contents of a freshly loaded list.
 */
#include "reserve/reserve_steps.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/registry.h"
#include "reserve/headless_view.h"
#include "reserve/reserve_list.h"
#include "tests/reserve/reserve_helpers.h"
#include "tests/support/test_support.h"

using engine::CDownloadRun;
using engine::CUrlInfo;
using reserve::CReserveList;
using reserve::CReserveSet;
using reserve::HeadlessView;
using reserve::ReserveSteps;
using settings::AppRunState;

namespace {

class ReserveStepsTest : public ::testing::Test {
protected:
    // Runs as a member initialiser and returns a value, where the ASSERT macros cannot be used, so
    // a store that does not open is reported by a throw.
    static std::unique_ptr<platform::Registry> OpenStore() {
        platform::Error error;
        auto store = platform::Registry::OpenDefault(&error);
        if (!store) throw std::runtime_error(error.detail);
        return store;
    }
    void SetUp() override {
        CReserveList list;
        ASSERT_TRUE(list.Load(*store));
        // Entries 0 and 2 share a URL but differ in note, which lets the write-back test tell
        // matching by URL from matching by position.
        AddSet(list, "first",
               {{1, "http://h/a", "note a"},
                {0, "http://h/b", ""},
                {1, "http://h/a", "same URL again"}});
        AddSet(list, "second", {{1, "http://h/c", ""}});
        ASSERT_TRUE(list.Save(*store));
    }
    // Derives the fields from the name so that tests can predict them. The set is handed over to
    // the list, and it reaches the store only when the caller saves that list.
    static void AddSet(CReserveList& list, const std::string& name, std::vector<CUrlInfo> entries) {
        auto set = std::make_unique<CReserveSet>();
        set->identifier = list.NextFreeId();
        set->name = name;
        set->folder = "/dl/" + name;
        set->comment = "comment " + name;
        set->user_name = "u-" + name;
        set->password = "p-" + name;
        for (const CUrlInfo& e : entries) set->urls.AddNew(e.check, e.url, e.note);
        list.Add(std::move(set), true);
    }

    // Members are built in this order: the home exists before the store opens, and steps comes
    // last because it is given the members above it.
    testing_support::TempHome home;
    std::unique_ptr<platform::Registry> store = OpenStore();
    std::string reserve_file = "Registry";
    ScriptedPrompter prompter;
    HeadlessView view;
    AppRunState app;
    CDownloadRun run;
    std::vector<std::pair<bool, int>> notes;
    ReserveSteps steps{*store,   reserve_file,
                       prompter, view,
                       view,     app,
                       run,      [this](bool changed, int id) { notes.push_back({changed, id}); }};
};

TEST_F(ReserveStepsTest, LoadingASetReplacesTheViewAndStartsIt) {
    // Without this leftover item, a load that appended instead of replacing would still pass the
    // size check.
    view.items.AddNew(1, "http://old/item", "");
    ASSERT_TRUE(steps.LoadReserveSetIntoView("second", true));
    ASSERT_EQ(view.items.GetSize(), 1);
    EXPECT_EQ(view.items[0].url, "http://h/c");
    EXPECT_EQ(view.folder, "/dl/second");
    EXPECT_EQ(view.comment, "comment second");
    EXPECT_EQ(view.caption, "ダウンロードの設定  [second]");
    EXPECT_EQ(app.CurrentReserveSet, "second");
    std::string user, password;
    run.GetCredentials(&user, &password);
    EXPECT_EQ(user, "u-second");
    EXPECT_EQ(password, "p-second");
    EXPECT_EQ(view.go_posted, 1);

    EXPECT_FALSE(steps.LoadReserveSetIntoView("Second", true));  // names are case-sensitive
    EXPECT_EQ(view.status, "予約セット[Second]が見つかりません");
    EXPECT_EQ(app.CurrentReserveSet, "second");
    EXPECT_EQ(view.go_posted, 1);
}

TEST_F(ReserveStepsTest, WriteBackStoresChangedTicksOnly) {
    ASSERT_TRUE(steps.LoadReserveSetIntoView("first", false));
    EXPECT_EQ(view.go_posted, 0);
    CReserveList before;
    ASSERT_TRUE(before.Load(*store));
    // With no tick changed the result is 255. After a change it is 'a' for the first set stored
    // and, in the next test, 'c' for the third.
    EXPECT_EQ(steps.WriteBackCheckMarks("first"), 255);
    EXPECT_FALSE(before.IsChangedElsewhere(*store)) << "an unchanged set is not saved";

    view.SetItemChecked(0, false);  // fetched
    view.items.AddNew(1, "http://h/not-in-the-set", "");
    // Item 0 writes 0 into entry 0, then item 2 writes 1 into it, so the stored ticks end as they
    // began; the result is still 'a', not 255.
    EXPECT_EQ(steps.WriteBackCheckMarks("first"), 'a');
    // The third item has the URL of the first: both write into the first entry, in order.
    EXPECT_EQ(StoredTicks(*store, "first"), (std::vector<int>{1, 0, 1}));
    // Items 0 and 2 now both write 0 into entry 0. Entry 2 keeps its 1 because no item reaches it.
    view.SetItemChecked(2, false);
    EXPECT_EQ(steps.WriteBackCheckMarks("first"), 'a');
    EXPECT_EQ(StoredTicks(*store, "first"), (std::vector<int>{0, 0, 1}));

    EXPECT_EQ(steps.WriteBackCheckMarks("gone"), -1);
    EXPECT_EQ(view.status, "予約セット[gone]が見つかりません");
}

// A set of a few thousand entries with repeated URLs and letter-case variants, a view in
// another order with items of its own: every item writes into the first entry of its URL,
// byte for byte, in view order, as a search of the set per item does.
TEST_F(ReserveStepsTest, WriteBackOfThousandsMatchesUrlsByteForByte) {
    std::vector<CUrlInfo> entries;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i % 1200);
        entries.emplace_back(i % 2, (i % 7 == 0 ? "http://h/A/" : "http://h/a/") + n, "n");
    }
    {
        CReserveList list;
        ASSERT_TRUE(list.Load(*store));
        AddSet(list, "big", entries);
        ASSERT_TRUE(list.Save(*store));
    }
    std::vector<int> expected;
    for (const CUrlInfo& e : entries) expected.push_back(e.check);
    for (int i = 0; i < 4000; ++i) {
        // 2741 shares no factor with 4000, so each k from 0 to 3999 comes up once: 0, 2741, 1482
        // and so on. From 3000 up, the URL is not in the set.
        const int k = (i * 2741) % 4000;  // a permutation: the view in another order
        const std::string url =
            k < 3000 ? entries[k].url : "http://h/view-only/" + std::to_string(k);
        const bool tick = (k * 31) % 3 == 0;
        view.items.AddNew(tick, url, "");
        // The plain search that the steps must agree with: the first matching entry takes the
        // tick, and a later item with the same URL overwrites it.
        for (size_t e = 0; e < entries.size(); ++e) {
            if (entries[e].url != url) continue;
            expected[e] = tick;
            break;
        }
    }
    EXPECT_EQ(steps.WriteBackCheckMarks("big"), 'c');
    EXPECT_EQ(StoredTicks(*store, "big"), expected);
    CReserveList after;
    ASSERT_TRUE(after.Load(*store));
    const auto& urls = after[after.FindByName("big")].urls;
    ASSERT_EQ(urls.GetSize(), 3000);
    for (int i = 0; i < urls.GetSize(); ++i) {
        ASSERT_EQ(urls[i].url, entries[i].url) << i;
        ASSERT_EQ(urls[i].note, "n") << i;
    }
}

TEST_F(ReserveStepsTest, DeleteAndTheNextQueuedSet) {
    EXPECT_EQ(steps.DeleteReserveSet("first"), 'a');
    EXPECT_EQ(steps.DeleteReserveSet("first"), -1);

    // "first" was deleted above, so it is skipped and reported just like "missing". The set that
    // starts stays at the head of the queue.
    app.PendingReserveSets = {"first", "missing", "second", "after"};
    std::vector<std::string> missing;
    ASSERT_TRUE(steps.StartNextQueuedSet(&missing));
    EXPECT_EQ(missing, (std::vector<std::string>{"first", "missing"}));
    EXPECT_EQ(app.PendingReserveSets, (std::vector<std::string>{"second", "after"}));
    EXPECT_EQ(app.CurrentReserveSet, "second");
    EXPECT_EQ(view.go_posted, 1);

    app.PendingReserveSets = {"nothing"};
    // The list of missing names is optional, and a queue without a findable set is used up.
    EXPECT_FALSE(steps.StartNextQueuedSet(nullptr));
    EXPECT_TRUE(app.PendingReserveSets.empty());
}

TEST_F(ReserveStepsTest, TheDialogHearsOnlyWhileItIsOpen) {
    // Sent while the dialog is closed, this note is dropped, not kept for later: only 'b' arrives.
    steps.NotifyReserveDialog(true, 'a');
    app.ReserveDialogOpen = true;
    steps.NotifyReserveDialog(true, 'b');
    EXPECT_EQ(notes, (std::vector<std::pair<bool, int>>{{true, 'b'}}));
}

}  // namespace

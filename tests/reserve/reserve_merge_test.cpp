// Two copies of the program edit the list at once: one saves, the other saves merged.
#include <gtest/gtest.h>

#include <functional>

#include "tests/reserve/reserve_helpers.h"
#include "tests/support/test_support.h"

using reserve::CReserveList;
using reserve::CReserveSet;

namespace {

using Edit = std::function<void(CReserveList&)>;

// The identifier is taken from the list just before the set joins it, so every set added through
// here gets one the list holds as free at that moment. The list then owns the set.
void AddNamed(CReserveList& list, const std::string& name) {
    auto set = std::make_unique<CReserveSet>();
    set->identifier = list.NextFreeId();
    set->name = name;
    list.Add(std::move(set), true);
}

// The name is captured by value because the case table builds the edit long before it runs on a
// list.
Edit Add(const std::string& name) {
    return [name](CReserveList& l) { AddNamed(l, name); };
}
Edit Remove(const std::string& name) {
    // The lookup happens when the edit runs, and its result goes straight to RemoveAt, so the list
    // must hold the name by then.
    return [name](CReserveList& l) { l.RemoveAt(l.FindByName(name)); };
}
Edit Comment(const std::string& name, const std::string& comment) {
    return [=](CReserveList& l) { l[l.FindByName(name)].comment = comment; };
}
// Swap is given entries of the display order, which are set identifiers and not positions. With A
// B C this yields C B A.
Edit SwapFirstAndLast() {
    return [](CReserveList& l) { l.Swap(l.display_order().front(), l.display_order().back()); };
}
Edit Nothing() {
    return [](CReserveList&) {};
}

// "name" or "name:comment" per set, in list order.
std::string Describe(const CReserveList& list) {
    std::string text;
    for (int i = 0; i < list.GetSize(); ++i) {
        text += (i ? " " : "") + list[i].name;
        if (!list[i].comment.empty()) text += ":" + list[i].comment;
    }
    return text;
}

// Every case starts from a stored A B C that both lists load before either is edited. "theirs"
// saves first, so "ours" is out of date when it calls SaveMerged and has to combine three states:
// the common start, the stored list and its own.
TEST(ReserveMergeTest, NeitherCopyLosesTheOther) {
    struct Case {
        const char* what;
        Edit theirs, ours;
        const char* result;
    } cases[] = {
        {"both add", Add("T"), Add("M"), "A B C M T"},
        {"they delete, we edit another", Remove("B"), Comment("A", "ours"), "A:ours C"},
        {"they edit, we delete", Comment("B", "theirs"), Remove("B"), "A B:theirs C"},
        {"both edit: ours wins", Comment("B", "theirs"), Comment("B", "ours"), "A B:ours C"},
        {"they delete what we edit", Remove("B"), Comment("B", "ours"), "A B:ours C"},
        {"they reorder, we add", SwapFirstAndLast(), Add("M"), "C B A M"},
        {"we reorder, they add", Add("T"), SwapFirstAndLast(), "C B A T"},
        {"we delete and add: the identifier comes back", Nothing(),
         [](CReserveList& l) {
             // The removal has to come first: it frees the identifier of B for NextFreeId to give
             // to M. The merge must then still see a deletion and a new set, not B renamed in
             // place, so M stands at the end.
             l.RemoveAt(l.FindByName("B"));
             AddNamed(l, "M");
         },
         "A C M"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop and ahead of the store, so that no case sees the sets of the
        // one before and the store is closed before its home goes away.
        testing_support::TempHome home;
        platform::Error error;
        auto store = platform::Registry::OpenDefault(&error);
        ASSERT_TRUE(store) << error.detail;
        {
            CReserveList first;
            ASSERT_TRUE(first.Load(*store));
            for (const char* name : {"A", "B", "C"}) AddNamed(first, name);
            ASSERT_TRUE(first.Save(*store));
        }
        CReserveList ours, theirs;
        ASSERT_TRUE(ours.Load(*store));
        ASSERT_TRUE(theirs.Load(*store));
        c.theirs(theirs);
        ASSERT_TRUE(theirs.Save(*store));
        c.ours(ours);
        ASSERT_TRUE(ours.SaveMerged(*store)) << ours.LastError().detail;
        EXPECT_EQ(Describe(ours), c.result) << c.what;
        CReserveList stored;
        ASSERT_TRUE(stored.Load(*store));
        EXPECT_EQ(Describe(stored), c.result) << c.what;
        // After merging, the list must count the stored state as its own, or the next check would
        // report its own save as a foreign change.
        EXPECT_FALSE(ours.IsChangedElsewhere(*store));
        for (int i = 0; i < stored.GetSize(); ++i) {
            // The display order and the list positions must agree after a reload, also in the
            // cases that swap sets.
            EXPECT_EQ(stored.display_order()[i], stored[i].identifier) << c.what;
        }
    }
}

// Each list alone fits, but 40 + 40 = 80 sets exceed the limit of 62. The refused merge must leave
// both sides as they were: 40 sets in memory and the 40 of the first writer in the store.
TEST(ReserveMergeTest, SetsBeyondTheLimitAreRefusedAndNothingIsLost) {
    testing_support::TempHome home;
    platform::Error error;
    auto store = platform::Registry::OpenDefault(&error);
    CReserveList ours, theirs;
    ASSERT_TRUE(ours.Load(*store));
    ASSERT_TRUE(theirs.Load(*store));
    for (int i = 0; i < 40; ++i) AddNamed(theirs, "t" + std::to_string(i));
    ASSERT_TRUE(theirs.Save(*store));
    for (int i = 0; i < 40; ++i) AddNamed(ours, "o" + std::to_string(i));
    EXPECT_FALSE(ours.SaveMerged(*store));
    EXPECT_NE(ours.LastError().detail.find("上限(62セット)"), std::string::npos);
    EXPECT_EQ(ours.GetSize(), 40);
    CReserveList stored;
    ASSERT_TRUE(stored.Load(*store));
    EXPECT_EQ(stored.GetSize(), 40);
    EXPECT_EQ(stored[0].name, "t0");
}

}  // namespace

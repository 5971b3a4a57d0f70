// The reserve list dialog's rules without a window: the rows and their states, the name
// checks, what the commands may do in which state, the changes they make and the questions
// about reloading.
#include "reserve/reserve_list_rules.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "settings/run_state.h"
#include "tests/support/test_support.h"

using reserve::CReserveList;
using reserve::CReserveSet;
using reserve::RunEndReaction;
using settings::AppRunState;

namespace {

// A list of sets of these names, identifiers a, b, c, ... in order.
void Fill(CReserveList& list, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        auto set = std::make_unique<CReserveSet>();
        // The identifier is asked for only after the set before it was added, so each set gets the
        // next free one. A second call on the same list goes on from there: with five sets holding
        // a to e, two more get f and g.
        set->identifier = list.NextFreeId();
        set->name = name;
        set->comment = name + " comment";
        set->folder = "/data/" + name + "/";
        set->urls.AddNew(1, "http://example.com/" + name + ".zip", "");
        list.Add(std::move(set), true);
    }
    // Cleared so that a later check of this mark sees only the change a test makes itself, not the
    // filling.
    list.modified = 0;
}

std::vector<std::string> Names(const CReserveList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i) names.push_back(list[i].name);
    return names;
}

// The three parts are set independently of each other, so a test can build a state where the
// current set is not among the pending ones, or where a queue exists without a run.
AppRunState Queue(std::vector<std::string> pending, std::string current, bool downloading) {
    AppRunState state;
    state.PendingReserveSets = std::move(pending);
    state.CurrentReserveSet = std::move(current);
    state.Downloading = downloading;
    return state;
}

TEST(ReserveListRules, RowsCarryTheQueueStatesTheMarksAndTheDate) {
    CReserveList list;
    Fill(list, {"A", "B", "C", "b"});
    // Seconds since 1970: 1700000000 is 2023-11-14 22:13:20 in UTC, the text expected further
    // down.
    list[0].date = 1700000000;
    struct Case {
        const char* what;
        AppRunState state;
        std::vector<std::string> states;
    };
    // The four expected states stand in list order: A, B, C, b. The last one stays empty in every
    // case although B is queued or running in all of them, so queue names are compared with letter
    // case.
    const Case cases[] = {
        {"an empty queue shows no state, a run or not", Queue({}, "B", true), {"", "", "", ""}},
        {"the running set first, then the queued",
         Queue({"B", "C"}, "B", true),
         {"", "実行中", "予約済", ""}},
        {"no run: the current set is only queued",
         Queue({"B"}, "B", false),
         {"", "予約済", "", ""}},
        // For each queued name the running test comes first: the current set runs even when
        // the queue no longer names it.
        {"the running set outside the queue",
         Queue({"C"}, "A", true),
         {"実行中", "", "予約済", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> states;
        for (const auto& row : reserve::SetRows(list, c.state, {})) states.push_back(row.state);
        EXPECT_EQ(states, c.states) << c.what;
    }

    // Declared outside the block because the rows are built under the changed time zone but
    // examined after it ends.
    std::vector<reserve::SetRow> rows;
    {
        const testing_support::ScopedEnv tz("TZ", "UTC");
        // The C library keeps its own copy of the zone, so it has to read TZ again after the
        // variable changes; the second call, after the block, does the same once the variable is
        // back.
        tzset();
        // Marks follow the names byte for byte; a name no set has marks nothing.
        rows = reserve::SetRows(list, Queue({}, "", false), {"C", "X", "B"});
    }
    tzset();
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0].date, "2023/11/14 22:13:20");
    std::vector<bool> marks;
    std::string identifiers;
    for (const auto& row : rows) {
        marks.push_back(row.marked);
        identifiers += row.identifier;
    }
    // The marks were given as C, X, B, while the rows keep the list's order. A is unmarked, B and
    // C are marked, and b is not, because B differs from it in letter case.
    EXPECT_EQ(marks, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(identifiers, "abcd");
    EXPECT_EQ(reserve::ContentsTitle(&list[1]), "[B]の内容");
    // Without a set there is no name to put in brackets, so a null pointer gives the general
    // title.
    EXPECT_EQ(reserve::ContentsTitle(nullptr), "予約セットの内容");
}

TEST(ReserveListRules, NamesAreFoundWholeWithLetterCaseIgnoredInEveryScript) {
    CReserveList list;
    Fill(list, {"予約セット00", "Daily", "ＡＢＣ", "Мир", "Straße"});
    struct Case {
        std::string name;
        int found;
    };
    // Case folding goes beyond ASCII: full-width, Cyrillic and the capital sharp s all match.
    // Width is not folded, so plain ABC does not find the full-width name. A prefix, a trailing
    // space and a cut-off UTF-8 byte at the end each make a different name.
    const Case cases[] = {
        {"DAILY", 1},      {"daily", 1}, {"ａｂｃ", 2},       {"мИР", 3},
        {"STRAẞE", 4},     {"Dail", -1}, {"Daily ", -1},      {"ABC", -1},
        {"Daily\xC3", -1}, {"", -1},     {"予約セット00", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reserve::FindShownName(list, c.name), c.found) << c.name;
        // The expected text follows from the index: an empty name is refused first, then a name
        // that is found, and anything else is accepted with an empty string.
        EXPECT_EQ(reserve::NewSetNameRefusal(list, c.name),
                  c.name.empty() ? "予約セット名は必要です"
                  : c.found >= 0 ? "すでに使われている予約セット名です"
                                 : "")
            << c.name;
    }
    // This check asks only that there is a name. DAILY passes here although the check for new sets
    // refuses it as taken.
    EXPECT_EQ(reserve::NameRequiredRefusal(""), "予約セット名は必要です");
    EXPECT_EQ(reserve::NameRequiredRefusal("DAILY"), "");  // "現状を追加" asks to replace

    // The default name skips what the list shows, in any letter case.
    EXPECT_EQ(reserve::DefaultSetName(list), "予約セット01");
    // With 00, 01 and 03 in the list, the lowest unused number is chosen, which is 02 and not 04.
    Fill(list, {"予約セット01", "予約セット03"});
    EXPECT_EQ(reserve::DefaultSetName(list), "予約セット02");
    CReserveList empty;
    EXPECT_EQ(reserve::DefaultSetName(empty), "予約セット00");
}

TEST(ReserveListRules, RenameTakesOnlyATextNoSetShows) {
    CReserveList list;
    Fill(list, {"A", "B"});
    struct Case {
        std::string text;
        bool refused;
    };
    // The set being renamed counts too: its own name, in any letter case, is refused.
    const Case cases[] = {{"b", true}, {"A", true}, {"a", true}, {"First", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(reserve::RenameSet(list, list[0], c.text),
                  c.refused ? "すでに使われている予約セット名です" : "")
            << c.text;
        EXPECT_EQ(list.modified, c.refused ? 0 : 1) << c.text;
    }
    EXPECT_EQ(Names(list), (std::vector<std::string>{"First", "B"}));
}

TEST(ReserveListRules, EachCommandInEachState) {
    struct Case {
        const char* what;
        // Each case holds a call rather than a result, so the table can mix functions with
        // different parameters. The lambdas refer to the states below, which live until the end of
        // the test.
        std::function<std::string()> refusal;
        std::string expected;
    };
    const AppRunState idle = Queue({}, "", false);
    // B runs and C waits behind it. The next state has C queued with no run, which separates the
    // rules that look at the queue from those that look only at the run.
    const AppRunState queued = Queue({"B", "C"}, "B", true);
    const AppRunState waiting = Queue({"C"}, "", false);
    const std::string no_delete =
        "実行予約に入っている予約セットは削除できません\nこの予約セットは削除されません";
    const std::string no_edit = "実行予約に入っている予約セットは編集できません";
    // The limit check takes the next free identifier, where 0 means that none is left. Starting a
    // run is refused only while one is going on, so a waiting queue passes that check and leads to
    // the question about replacing it instead.
    const Case cases[] = {
        {"limit", [] { return reserve::SetLimitRefusal(0); },
         "予約セット数の上限(62セット)に達しているので\n新たに追加できません"},
        {"below the limit", [] { return reserve::SetLimitRefusal('Z'); }, ""},
        {"add current, idle", [&] { return reserve::AddCurrentRefusal(idle); }, ""},
        {"add current, running", [&] { return reserve::AddCurrentRefusal(queued); },
         "実行中のデータは追加できません"},
        {"delete the running set", [&] { return reserve::DeleteRefusal(queued, "B"); }, no_delete},
        {"delete a queued set", [&] { return reserve::DeleteRefusal(waiting, "C"); }, no_delete},
        {"delete another", [&] { return reserve::DeleteRefusal(queued, "A"); }, ""},
        {"delete, names byte for byte", [&] { return reserve::DeleteRefusal(queued, "c"); }, ""},
        {"edit the running set", [&] { return reserve::EditRefusal(queued, "B"); }, no_edit},
        {"edit a queued set", [&] { return reserve::EditRefusal(queued, "C"); }, no_edit},
        {"edit another", [&] { return reserve::EditRefusal(queued, "A"); }, ""},
        {"run while running", [&] { return reserve::RunRefusal(queued); },
         "既にダウンロード実行中です"},
        {"run, idle", [&] { return reserve::RunRefusal(waiting); }, ""},
        {"a queue is replaced after asking", [&] { return reserve::ReplaceQueueQuestion(waiting); },
         "すでに設定されている実行予約を置き換えます\nよろしいですか"},
        {"an empty queue is not asked about", [&] { return reserve::ReplaceQueueQuestion(idle); },
         ""},
        {"run without marks", [] { return reserve::MarkedRefusal({}); },
         "予約セットが選択されていません"},
        {"run with a mark", [] { return reserve::MarkedRefusal({"A"}); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.refusal(), c.expected) << c.what;

    // Either the flag or a run is enough to disable the commands: of these three calls only the
    // one with neither is enabled.
    EXPECT_TRUE(reserve::RunAndMoveEnabled(false, idle));
    EXPECT_FALSE(reserve::RunAndMoveEnabled(true, idle));
    EXPECT_FALSE(reserve::RunAndMoveEnabled(false, queued));
    EXPECT_EQ(reserve::BrowseStartFolder(""), "/");
    EXPECT_EQ(reserve::BrowseStartFolder("/data/"), "/data/");
}

TEST(ReserveListRules, TheChangesOfTheCommandsKeepIdentifiersAndPlaces) {
    CReserveList list;
    Fill(list, {"A", "B", "C"});
    CReserveSet current;
    current.comment = "current comment";
    current.folder = "/current/";
    current.urls.AddNew(1, "http://example.com/current.zip", "");
    current.urls.AddNew(0, "http://example.com/current.txt", "note");

    // Three sets hold a, b and c, so the new one gets d and goes to the end of the display order.
    reserve::AddSet(list, list.NextFreeId(), "Now", "今", current.folder, current.urls);
    EXPECT_EQ(list.modified, 1);
    EXPECT_EQ(list.display_order(), "abcd");
    const CReserveSet& added = list[3];
    EXPECT_EQ(added.identifier, 'd');
    EXPECT_EQ(added.name, "Now");
    EXPECT_EQ(added.comment, "今");
    EXPECT_EQ(added.folder, "/current/");
    ASSERT_EQ(added.urls.GetSize(), 2);
    EXPECT_EQ(added.urls[1].note, "note");
    EXPECT_EQ(added.urls[1].check, 0);

    // Replaced by the current state: identifier, name and place stay, the date is new.
    list.modified = 0;
    // A date far in the past, so the replacement's new date is greater whatever the clock says.
    list[0].date = 1000;
    // The current state has no name or identifier of its own here. Copying it over as a whole
    // would lose both, which the checks below would show.
    reserve::ReplaceByCurrent(list, list[0], current);
    EXPECT_EQ(list.modified, 1);
    EXPECT_EQ(list[0].identifier, 'a');
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[0].comment, "current comment");
    EXPECT_EQ(list[0].folder, "/current/");
    EXPECT_EQ(list[0].urls.GetSize(), 2);
    EXPECT_GT(list[0].date, 1000);

    // Updated from the working copy: everything but the date.
    list.modified = 0;
    list[1].date = 2000;
    CReserveSet working;
    working.CopyFrom(list[1]);
    working.comment = "changed";
    working.user_name = "user";
    // The working copy gets a date different from the stored 2000, so the check can tell that the
    // update leaves the set's own date in place.
    working.date = 3000;
    reserve::UpdateSet(list, list[1], working);
    EXPECT_EQ(list.modified, 1);
    EXPECT_EQ(list[1].comment, "changed");
    EXPECT_EQ(list[1].user_name, "user");
    EXPECT_EQ(list[1].identifier, 'b');
    EXPECT_EQ(list[1].date, 2000);

    // Moves: not past either end; a move changes places in the list and the display order.
    list.modified = 0;
    EXPECT_FALSE(reserve::MoveSet(list, 0, -1));
    EXPECT_FALSE(reserve::MoveSet(list, 3, 1));
    EXPECT_EQ(list.modified, 0);
    // Starting from A, B, C, Now, the first move gives B, A, C, Now and the second, upwards from
    // the last place, gives B, A, Now, C.
    EXPECT_TRUE(reserve::MoveSet(list, 0, 1));
    EXPECT_TRUE(reserve::MoveSet(list, 3, -1));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "A", "Now", "C"}));
    EXPECT_EQ(list.display_order(), "badc");
    EXPECT_EQ(list.modified, 1);

    // Deletes leave the sets of the queue, and a set another copy deleted, alone.
    list.modified = 0;
    // The queue knows sets by name while the delete takes an identifier: a is refused because the
    // set it finds is called A.
    const AppRunState state = Queue({"A"}, "A", true);
    EXPECT_NE(reserve::DeleteSet(list, state, 'a'), "");
    // An identifier that no set has is no error: the answer is empty, and neither the list nor its
    // mark changes.
    EXPECT_EQ(reserve::DeleteSet(list, state, 'z'), "");
    EXPECT_EQ(list.GetSize(), 4);
    EXPECT_EQ(list.modified, 0);
    EXPECT_EQ(reserve::DeleteSet(list, state, 'b'), "");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "Now", "C"}));
    EXPECT_EQ(list.display_order(), "adc");
    EXPECT_EQ(list.modified, 1);
}

TEST(ReserveListRules, AnotherCopysSaveAndTheEndOfARun) {
    // The text stops inside a verb on purpose: one ending makes it a question and the other a
    // plain announcement.
    const std::string changed = "他のプロセスにより予約リストが更新されました\n再ロードし";
    const std::string lost = "\n※ただし再ロードすると現時点までの変更は破棄されます";
    EXPECT_EQ(reserve::ReloadQuestion(false), changed + "ますか");
    EXPECT_EQ(reserve::ReloadQuestion(true), changed + "ますか" + lost);

    using Step = RunEndReaction::Step;
    struct Case {
        bool changed;
        bool unsaved;
        Step step;
        std::string text;
    };
    // Without a change by another process unsaved edits make no difference. With one, they decide
    // between just telling the user and asking first, because a reload would discard them.
    const Case cases[] = {
        {false, false, Step::Refresh, ""},
        {false, true, Step::Refresh, ""},
        {true, false, Step::TellAndReload, changed + "ます"},
        {true, true, Step::AskToReload, changed + "ますか" + lost},
    };
    for (const Case& c : cases) {
        const RunEndReaction reaction = reserve::ReactToRunEnd(c.changed, c.unsaved);
        EXPECT_EQ(reaction.step, c.step) << c.changed << c.unsaved;
        EXPECT_EQ(reaction.text, c.text) << c.changed << c.unsaved;
    }
}

}  // namespace

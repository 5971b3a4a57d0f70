/*
 * Tests how reserve sets are held in memory, written to the store and read back, from the text of
 * a single entry up to two processes saving at once. Two older forms are covered as well: a
 * numbered layout inside the store, rewritten by the next save, and a separate text file,
 * converted while loading. The store tests run in a temporary home. They write raw values or save
 * one list, then load another, so what they check has gone through the store. A list has to be
 * loaded before sets are added and saved, because free identifiers are chosen from what the list
 * holds.
 */
#include "reserve/reserve_list.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "platform/protect.h"
#include "platform/registry.h"
#include "tests/reserve/reserve_helpers.h"
#include "tests/support/test_support.h"

using engine::CUrlInfo;
using reserve::CReserveList;
using reserve::CReserveSet;
using reserve::FormatEntry;
using reserve::kReserveIdAlphabet;
using reserve::kReserveMaxSets;
using reserve::ParseEntry;
using reserve::ParseOldEntry;
using reserve::ReserveListEdit;
using reserve::ReserveListKey;
using reserve::ReserveNow;

namespace {

using platform::Hive;
// The raw values the tests put into the store have to lie in the same hive the list reads, or a
// load would not find them.
constexpr Hive kHive = Hive::CurrentUser;

// Gives each store test its own temporary home and a store opened inside it, so every test begins
// with an empty store.
class ReserveStoreTest : public ::testing::Test {
protected:
    // The store is opened here and not in a constructor because a fatal assertion needs a function
    // returning void; when it fails, the test body does not run.
    void SetUp() override {
        platform::Error error;
        store = platform::Registry::OpenDefault(&error);
        ASSERT_TRUE(store) << error.detail;
    }
    // Without an argument this is the list's own key. Otherwise it is a key below it: "a" for the
    // set with that identifier, "00" for the first set of the old layout.
    std::string Key(const std::string& sub = "") const {
        return sub.empty() ? ReserveListKey() : ReserveListKey() + "\\" + sub;
    }
    // Builds a set without an identifier, which AddNew below supplies. The check values alternate
    // from 0, so five entries get 0, 1, 0, 1, 0, and each URL ends in the entry's index.
    static std::unique_ptr<CReserveSet> MakeSet(const std::string& name, int entries = 0) {
        auto set = std::make_unique<CReserveSet>();
        set->name = name;
        set->folder = "/tmp/" + name + "/";
        for (int i = 0; i < entries; ++i) {
            set->urls.AddNew(i % 2, "http://host/" + name + "/" + std::to_string(i), "n");
        }
        return set;
    }
    static void AddNew(CReserveList& list, std::unique_ptr<CReserveSet> set) {
        set->identifier = list.NextFreeId();
        list.Add(std::move(set), true);
    }
    // Loads a fresh list, so the answer is what the store holds and not what a list in the test
    // still has in memory.
    std::vector<std::string> Names() {
        CReserveList list;
        EXPECT_TRUE(list.Load(*store));
        std::vector<std::string> names;
        for (int i = 0; i < list.GetSize(); ++i) names.push_back(list[i].name);
        return names;
    }

    // Members are destroyed in reverse order, so standing before the store makes the home outlive
    // it: the store is closed before its folder goes.
    testing_support::TempHome home;
    std::unique_ptr<platform::Registry> store;
};

TEST(ReserveEntryTest, CurrentAndOldReadingRules) {
    // In the current form the text is split at semicolons, empty pieces are dropped and pieces
    // after the note are ignored. In the old form everything after the first semicolon is the URL,
    // so a further semicolon stays in it. The check value is reduced to 0 or 1: the 7 reads as 1.
    struct Case {
        const char* text;
        bool old_layout;
        int check;
        const char* url;
        const char* note;
    } cases[] = {
        {"1;ftp://host/a;b;c", false, 1, "ftp://host/a", "b"},
        {"0;ftp://host/pub/x.lzh;", false, 0, "ftp://host/pub/x.lzh", ""},
        {"0;;", false, 0, "", ""},
        {"7;;;http://h/x;;note", false, 1, "http://h/x", "note"},  // empty pieces dropped
        {"", false, 0, "", ""},
        {"0;", true, 0, "", ""},
        {"1;http://h/a;b", true, 1, "http://h/a;b", ""},  // old entries have no note
        {"1", true, 1, "", ""},
    };
    for (const Case& c : cases) {
        const CUrlInfo e = c.old_layout ? ParseOldEntry(c.text) : ParseEntry(c.text);
        EXPECT_EQ(e.check, c.check) << c.text;
        EXPECT_EQ(e.url, c.url) << c.text;
        EXPECT_EQ(e.note, c.note) << c.text;
    }
    EXPECT_EQ(FormatEntry(CUrlInfo(1, "http://h/a", "b")), "1;http://h/a;b");
}

TEST(ReserveListOpsTest, IdentifiersOrderAndSwap) {
    CReserveList list;
    // Fills the list to its limit. Each identifier depends on the ones already added, so the
    // result spells the alphabet in order, and after the last one 0 says that none is free.
    for (int i = 0; i < kReserveMaxSets; ++i) {
        auto set = std::make_unique<CReserveSet>();
        set->identifier = list.NextFreeId();
        list.Add(std::move(set), true);
    }
    EXPECT_EQ(list.display_order(), kReserveIdAlphabet);
    EXPECT_EQ(list.NextFreeId(), 0);
    // The higher index goes first. Removing index 0 before it would shift the rest, and index 5
    // would then be g.
    list.RemoveAt(5);                   // f
    list.RemoveAt(0);                   // a
    EXPECT_EQ(list.NextFreeId(), 'a');  // alphabet order, not the order of removal
    // An index past the end is ignored: the size below counts only the two removals before it.
    list.RemoveAt(100);
    EXPECT_EQ(list.GetSize(), kReserveMaxSets - 2);

    // With a gone, b stands at index 0, so the swap brings Z there.
    EXPECT_TRUE(list.Swap('b', 'Z'));
    EXPECT_EQ(list[0].identifier, 'Z');
    EXPECT_EQ(list.display_order()[0], 'Z');
    // The order string and the list are two views of one order and have to agree at every index,
    // also after removals and a swap.
    for (int i = 0; i < list.GetSize(); ++i) EXPECT_EQ(list.display_order()[i], list[i].identifier);
    EXPECT_FALSE(list.Swap('a', 'b'));  // a is not in the list
}

TEST(ReserveSetTest, CopyFromCopiesEveryFieldWithNewEntries) {
    CReserveSet source;
    source.identifier = 'q';
    source.name = "n";
    source.date = 12345;
    source.comment = "c";
    source.folder = "/f/";
    source.user_name = "u";
    source.password = "p";
    source.urls.AddNew(1, "http://h/a", "note");
    CReserveSet copy;
    // The target starts with an entry of its own, to show that copying replaces the entries and
    // does not append to them.
    copy.urls.AddNew(0, "http://old", "");
    copy.CopyFrom(source);
    // Changed after the copy: if both sets shared their entries, the new text would show up in the
    // copy too.
    source.urls[0].url = "changed";
    EXPECT_EQ(copy.identifier, 'q');
    // Joins the five texts so that one comparison covers them: n, c, /f/, u and p give "nc/f/up",
    // and two swapped fields would change the result.
    EXPECT_EQ(copy.name + copy.comment + copy.folder + copy.user_name + copy.password, "nc/f/up");
    EXPECT_EQ(copy.date, 12345);
    ASSERT_EQ(copy.urls.GetSize(), 1);
    EXPECT_EQ(FormatEntry(copy.urls[0]), "1;http://h/a;note");
}

TEST_F(ReserveStoreTest, EmptyStoreAndChangesElsewhere) {
    CReserveList mine;
    ASSERT_TRUE(mine.Load(*store));
    EXPECT_EQ(mine.GetSize(), 0);
    EXPECT_EQ(mine.last_update(), 0);
    EXPECT_FALSE(mine.IsChangedElsewhere(*store));

    ASSERT_TRUE(mine.Save(*store));
    EXPECT_FALSE(mine.IsChangedElsewhere(*store));
    // Another list saving within the same second is still seen.
    CReserveList other;
    // Loaded after the first list's save, so this list starts from that state. Its own save then
    // makes the first list out of date, but not itself.
    ASSERT_TRUE(other.Load(*store));
    AddNew(other, MakeSet("x"));
    ASSERT_TRUE(other.Save(*store));
    EXPECT_TRUE(mine.IsChangedElsewhere(*store));
    EXPECT_FALSE(other.IsChangedElsewhere(*store));
}

TEST_F(ReserveStoreTest, OldLayoutTurnsIntoTheCurrentOneAtTheFirstSave) {
    // The old layout has a count and keys numbered from 00. The count of 2 takes in 00 and 01,
    // while 02 exists but lies outside it.
    ASSERT_TRUE(store->SetInt(kHive, Key(), "SETS", 2));
    ASSERT_TRUE(store->SetString(kHive, Key("00"), "NAME", "first"));
    ASSERT_TRUE(store->SetInt(kHive, Key("00"), "FILES", 2));
    ASSERT_TRUE(store->SetString(kHive, Key("00"), "000", "1;http://h/a"));
    ASSERT_TRUE(store->SetString(kHive, Key("00"), "001", "0;"));
    ASSERT_TRUE(store->SetString(kHive, Key("01"), "NAME", "second"));
    ASSERT_TRUE(store->SetString(kHive, Key("02"), "NAME", "beyond the count"));

    CReserveList list;
    ASSERT_TRUE(list.Load(*store));
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.display_order(), "ab");
    EXPECT_EQ(list[0].name, "first");
    EXPECT_EQ(list[1].name, "second");
    ASSERT_EQ(list[0].urls.GetSize(), 2);
    EXPECT_EQ(list[0].urls[0].check, 1);
    EXPECT_EQ(list[0].urls[0].url, "http://h/a");
    // An entry without a URL still counts as an entry and keeps its place.
    EXPECT_EQ(list[0].urls[1].url, "");

    ASSERT_TRUE(list.Save(*store));
    // The sets move from numbers to letters, 00 to a and 01 to b. The old count and the keys it
    // covered are removed, so the next load finds only the current layout.
    EXPECT_EQ(store->GetString(kHive, Key(), "RSList", "none"), "ab");
    EXPECT_FALSE(store->GetValue(kHive, Key(), "SETS"));
    EXPECT_FALSE(store->KeyExists(kHive, Key("00")));
    EXPECT_FALSE(store->KeyExists(kHive, Key("01")));
    EXPECT_TRUE(store->KeyExists(kHive, Key("02")));  // not one of the counted sets
    EXPECT_EQ(store->GetString(kHive, Key("a"), "NAME", ""), "first");
    // The entry was stored without a note; the current form always writes the note's separator,
    // hence the semicolon at the end.
    EXPECT_EQ(store->GetString(kHive, Key("a"), "000", ""), "1;http://h/a;");
    EXPECT_EQ(store->GetString(kHive, Key("b"), "NAME", ""), "second");
}

TEST_F(ReserveStoreTest, SaveDeletesStaleSetsAndEntries) {
    {
        CReserveList list;
        ASSERT_TRUE(list.Load(*store));
        AddNew(list, MakeSet("a", 5));
        AddNew(list, MakeSet("b", 1));
        AddNew(list, MakeSet("c", 1));
        ASSERT_TRUE(list.Save(*store));
    }
    // Five entries are numbered 000 to 004, so this last one shows that all were written before
    // the next save has to remove some.
    EXPECT_TRUE(store->GetValue(kHive, Key("a"), "004"));
    CReserveList list;
    ASSERT_TRUE(list.Load(*store));
    list.RemoveAt(list.FindById('b'));
    CReserveSet* a = list.GetById('a');
    // Removed from the end. Taking index 3 first would move the last entry down to 3, and index 4
    // would then be past the end.
    a->urls.RemoveAt(4);
    a->urls.RemoveAt(3);
    ASSERT_TRUE(list.Save(*store));
    EXPECT_EQ(store->GetString(kHive, Key(), "RSList", ""), "ac");
    EXPECT_FALSE(store->KeyExists(kHive, Key("b")));
    EXPECT_EQ(store->GetInt(kHive, Key("a"), "FILES", 0), 3);
    EXPECT_TRUE(store->GetValue(kHive, Key("a"), "002"));
    // Lowering the count is not enough: the values beyond it have to be deleted too, just like the
    // whole key of the removed set.
    EXPECT_FALSE(store->GetValue(kHive, Key("a"), "003"));
    EXPECT_FALSE(store->GetValue(kHive, Key("a"), "004"));
}

TEST_F(ReserveStoreTest, UpperAndLowerCaseIdentifiersKeepTheirOwnSets) {
    {
        CReserveList list;
        ASSERT_TRUE(list.Load(*store));
        // Uses up the whole alphabet, so letters that differ only in case are in the store
        // together. Set 0 gets a, the first identifier.
        for (int i = 0; i < kReserveMaxSets; ++i)
            AddNew(list, MakeSet("set" + std::to_string(i), 1));
        ASSERT_TRUE(list.Save(*store));
    }
    CReserveList list;
    ASSERT_TRUE(list.Load(*store));
    ASSERT_EQ(list.GetSize(), kReserveMaxSets);
    for (int i = 0; i < kReserveMaxSets; ++i) {
        // If the keys of a and A were one and the same, the set saved later would overwrite the
        // earlier one and a name or URL here would be wrong.
        EXPECT_EQ(list[i].name, "set" + std::to_string(i));
        EXPECT_EQ(list[i].urls[0].url, "http://host/set" + std::to_string(i) + "/0");
    }
    // Removing A must not take a with it.
    list.RemoveAt(list.FindById('A'));
    ASSERT_TRUE(list.Save(*store));
    CReserveList again;
    ASSERT_TRUE(again.Load(*store));
    EXPECT_EQ(again.GetSize(), kReserveMaxSets - 1);
    EXPECT_EQ(again.GetById('a')->name, "set0");
}

TEST_F(ReserveStoreTest, MissingAndBrokenStoreValuesReadAsDefaults) {
    // The value is c, a, a backslash and c again. The backslash is no identifier and the second c
    // is a repeat, which leaves two sets; c has no key of its own at all.
    ASSERT_TRUE(store->SetString(kHive, Key(), "RSList", "ca\\c"));
    ASSERT_TRUE(store->SetString(kHive, Key("a"), "NAME", "only a"));
    ASSERT_TRUE(store->SetInt(kHive, Key("a"), "FILES", 2));
    ASSERT_TRUE(store->SetString(kHive, Key("a"), "001", "1;http://h/b;note"));
    // Taken before the load, because a set stored without a date gets the current time, which can
    // then not be earlier than this.
    const int32_t before = ReserveNow();
    CReserveList list;
    ASSERT_TRUE(list.Load(*store));
    EXPECT_EQ(list.display_order(), "ca");  // repeated and foreign characters name no set
    const CReserveSet* c = list.GetById('c');
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "");
    EXPECT_GE(c->date, before);
    EXPECT_EQ(c->urls.GetSize(), 0);
    const CReserveSet* a = list.GetById('a');
    // The count says two but only 001 is stored. The missing 000 becomes an empty entry, so the
    // stored one keeps its index 1.
    ASSERT_EQ(a->urls.GetSize(), 2);
    EXPECT_EQ(a->urls[0].url, "");
    EXPECT_EQ(a->urls[0].check, 0);
    EXPECT_EQ(a->urls[1].note, "note");
}

// A set's entries are its values "000", "001", ... however the store came to hold them: written
// in any order (a .reg import), with gaps, with names that only look like numbers, with an
// entry of the other kind and with entries past "FILES".
TEST_F(ReserveStoreTest, EntriesAreReadByTheirNumbersInAnyOrderTheStoreHoldsThem) {
    // Both layouts go through the same values and have to give the same entries, apart from the
    // note that only the current layout has.
    for (const bool old_layout : {false, true}) {
        (void)store->DeleteKey(kHive, Key());  // absent before the first case
        const std::string section = old_layout ? Key("00") : Key("a");
        if (old_layout) {
            ASSERT_TRUE(store->SetInt(kHive, Key(), "SETS", 1));
        } else {
            ASSERT_TRUE(store->SetString(kHive, Key(), "RSList", "a"));
        }
        ASSERT_TRUE(store->SetInt(kHive, section, "FILES", 6));
        // Added only for the current layout, since the old one would read it as part of the URL.
        const char* note = old_layout ? "" : ";n";
        // Only names of exactly three digits below the count of 6 are entries, which leaves 000,
        // 002 and 004. Of the rest, 0002, 02 and 12a have the wrong form, and 006 and 1000 are too
        // high.
        for (const auto& [name, text] :
             std::vector<std::pair<std::string, std::string>>{{"004", "1;http://h/4"},
                                                              {"0002", "1;http://h/not2"},
                                                              {"1000", "1;http://h/1000"},
                                                              {"000", "0;http://h/0"},
                                                              {"02", "1;http://h/not2"},
                                                              {"006", "1;http://h/6"},
                                                              {"002", "1;http://h/2"},
                                                              {"12a", "1;http://h/x"}}) {
            ASSERT_TRUE(store->SetString(kHive, section, name, text + note));
        }
        ASSERT_TRUE(store->SetInt(kHive, section, "003", 1));  // not a text: read as missing
        CReserveList list;
        ASSERT_TRUE(list.Load(*store));
        ASSERT_EQ(list.GetSize(), 1);
        // Expected are five entries, not six: the gaps at 001 and 003 become empty entries, but
        // nothing is made up after 004, the last one present. An empty entry reads as 0 and two
        // spaces, its URL and note being empty.
        std::vector<std::string> entries;
        for (const auto& e : list[0].urls) {
            entries.push_back(std::to_string(e->check) + " " + e->url + " " + e->note);
        }
        const std::string n = old_layout ? "" : "n";
        EXPECT_EQ(entries,
                  (std::vector<std::string>{"0 http://h/0 " + n, "0  ", "1 http://h/2 " + n, "0  ",
                                            "1 http://h/4 " + n}))
            << (old_layout ? "old layout" : "current layout");
    }
}

// Counts in the store (a .reg import may bring any) make no sets or entries it lacks.
TEST_F(ReserveStoreTest, CountsBeyondWhatTheStoreHoldsAreBoundedAndSaid) {
    // Missing sets are skipped, unlike missing entries between others: with a count of 100000 and
    // only 00 and 05 stored, the list gets two sets next to each other.
    struct Case {
        bool old_layout;
        std::vector<std::string> names;
        int entries_of_first;
        const char* note;
    } cases[] = {
        {false, {"big"}, 1, "予約セット[big]のURL数 100000 に対して、URLは 1 件しかありません"},
        {true,
         {"big", "fifth"},
         1,
         "予約セット数 100000 に対して、予約セットは 2 件しかありません\n"
         "予約セット[big]のURL数 100000 に対して、URLは 1 件しかありません"},
    };
    for (const Case& c : cases) {
        (void)store->DeleteKey(kHive, Key());  // absent before the first case
        const std::string first = c.old_layout ? Key("00") : Key("a");
        if (c.old_layout) {
            ASSERT_TRUE(store->SetInt(kHive, Key(), "SETS", 100000));
            ASSERT_TRUE(store->SetString(kHive, Key("05"), "NAME", "fifth"));
        } else {
            ASSERT_TRUE(store->SetString(kHive, Key(), "RSList", "a"));
        }
        ASSERT_TRUE(store->SetString(kHive, first, "NAME", "big"));
        ASSERT_TRUE(store->SetInt(kHive, first, "FILES", 100000));
        ASSERT_TRUE(
            store->SetString(kHive, first, "000", c.old_layout ? "1;http://h/a" : "1;http://h/a;"));
        ScriptedPrompter prompter;
        CReserveList list;
        ASSERT_TRUE(list.Load(*store, nullptr, &prompter));
        std::vector<std::string> names;
        for (int i = 0; i < list.GetSize(); ++i) names.push_back(list[i].name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(list[0].urls.GetSize(), c.entries_of_first);
        EXPECT_EQ(list[0].urls[0].url, "http://h/a");
        // Everything found wrong in one load is told in a single message with a line for each
        // point, so exactly one text is recorded.
        EXPECT_EQ(prompter.asked, std::vector<std::string>{c.note});
    }
}

TEST_F(ReserveStoreTest, PasswordIsStoredProtectedAndPlainValuesAreAccepted) {
    const std::string secret = "Zq7-secret-pw";
    {
        CReserveList list;
        ASSERT_TRUE(list.Load(*store));
        auto set = MakeSet("s");
        set->user_name = "me";
        set->password = secret;
        AddNew(list, std::move(set));
        ASSERT_TRUE(list.Save(*store));
    }
    // The stored value has to be in protected form, while the list itself takes and returns plain
    // text.
    EXPECT_TRUE(platform::IsProtected(store->GetString(kHive, Key("a"), "PASSWORD", "")));
    store.reset();  // the file as it lies on disk, write-ahead log included
    // Looks through everything below the configuration folder, because the password could also be
    // left in a file next to the main one.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.config())) {
        EXPECT_EQ(testing_support::ReadFile(entry.path()).find(secret), std::string::npos)
            << entry.path();
    }
    platform::Error error;
    store = platform::Registry::OpenDefault(&error);
    // A value stored without protection is taken as it is, so a password written in plain form
    // still loads.
    ASSERT_TRUE(store->SetString(kHive, Key("a"), "PASSWORD", "plain-old"));
    CReserveList list;
    ASSERT_TRUE(list.Load(*store));
    EXPECT_EQ(list[0].password, "plain-old");
}

TEST_F(ReserveStoreTest, ConversionOfAMissingOldFileKeepsTheStoredSets) {
    {
        CReserveList list;
        ASSERT_TRUE(list.Load(*store));
        AddNew(list, MakeSet("kept"));
        ASSERT_TRUE(list.Save(*store));
    }
    // Nothing exists at this path. The conversion is still announced, finds nothing to read and
    // must not empty the sets already stored.
    std::string reserve_file = (home.dir().path() / "missing.rsv").string();
    ScriptedPrompter prompter;
    CReserveList list;
    ASSERT_TRUE(list.Load(*store, &reserve_file, &prompter));
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_NE(prompter.asked[0].find("ｺﾝﾊﾞｰﾄします"), std::string::npos);
    // The load writes back through the pointer and also stores the setting, so both name the
    // registry from now on.
    EXPECT_EQ(reserve_file, "Registry");
    EXPECT_EQ(store->GetString(kHive, "Software\\Kaze\\Rakuda\\Settings", "ReserveFile", ""),
              "Registry");
    EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
}

// The setting may name anything: only a plain file is read and then removed.
TEST_F(ReserveStoreTest, ConversionLeavesWhatIsNotAPlainFile) {
    // A folder stands where the old file would be, so the path exists but cannot be read as a
    // file.
    const auto folder = home.dir().path() / "Rakuda.rsv";
    std::filesystem::create_directory(folder);
    std::string reserve_file = folder.string();
    ScriptedPrompter prompter;
    CReserveList list;
    ASSERT_TRUE(list.Load(*store, &reserve_file, &prompter));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // First comes the text about converting, then the one about the failure, which names the path.
    // The folder stays, yet the setting still changes to the registry.
    ASSERT_EQ(prompter.asked.size(), 2u);
    EXPECT_NE(prompter.asked[1].find("予約リストファイルがオープンでしませんでした。\n" +
                                     folder.string()),
              std::string::npos);
    EXPECT_EQ(reserve_file, "Registry");
}

// Shift_JIS bytes as the Windows program wrote them: 予約 (the second byte of 予 is a
// backslash), half-width ﾃｽﾄ, and a folder with CR LF line ends.
constexpr char kOldFile[] =
    "[CONFIG]\r\nVersion=1\r\n[SETS]\r\nNumber=2\r\n"
    "[00]\r\nNAME=\x97\x5c\x96\xf1\xc3\xbd\xc4\r\nDATE=2001/2/3 4:05:06\r\n"
    "COMMENT=c1\r\nFOLDER=C:\\\x83\x5f\x83\x45\x83\x93\x83\x8d\x81\x5b\x83\x68\\\r\n"
    "FILE=1;http://h/a.zip\r\nFILE=0;http://h/cgi?NAME=x&DATE=y\r\nFILE=1\r\n"
    "[01]\r\nNAME=second\r\n\r\n"
    "[02]\r\nNAME=third\r\n";

TEST_F(ReserveStoreTest, OldReserveFileIsConvertedAndRemoved) {
    const auto path = home.dir().path() / "Rakuda.rsv";
    testing_support::WriteFile(path, kOldFile);
    std::string reserve_file = path.string();
    ScriptedPrompter prompter;
    {
        CReserveList list;
        // The list is never saved here, so the sets the next list finds were stored by the load
        // itself.
        ASSERT_TRUE(list.Load(*store, &reserve_file, &prompter));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    CReserveList list;
    ASSERT_TRUE(list.Load(*store));
    // All three sections are read although the file's header gives the number as 2: the header's
    // value does not limit them.
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.display_order(), "abc");
    const CReserveSet& s = list[0];
    // The backslash byte inside the first character must not be taken for a separator, and the
    // half-width letters must stay half-width.
    EXPECT_EQ(s.name, "予約ﾃｽﾄ");
    EXPECT_EQ(s.folder, "C:\\ダウンロード\\");
    EXPECT_EQ(s.comment, "c1");
    std::tm tm{};
    // Years count from 1900 and months from 0, so 2001/2/3 becomes 101, 1 and 3. The -1 lets
    // mktime find out about daylight saving time, as the file's date is local time.
    tm.tm_year = 101, tm.tm_mon = 1, tm.tm_mday = 3, tm.tm_hour = 4, tm.tm_min = 5, tm.tm_sec = 6,
    tm.tm_isdst = -1;
    EXPECT_EQ(s.date, static_cast<int32_t>(std::mktime(&tm)));
    ASSERT_EQ(s.urls.GetSize(), 3);
    EXPECT_EQ(s.urls[0].check, 1);
    EXPECT_EQ(s.urls[0].url, "http://h/a.zip");
    EXPECT_EQ(s.urls[1].check, 0);
    // The URL contains text that looks like the file's own NAME and DATE lines. Only the start of
    // a line decides what it is, so the URL stays whole.
    EXPECT_EQ(s.urls[1].url, "http://h/cgi?NAME=x&DATE=y");
    EXPECT_EQ(s.urls[2].url, "");
    EXPECT_EQ(list[1].name, "second");
    EXPECT_EQ(list[2].name, "third");
}

TEST_F(ReserveStoreTest, OldReserveFileHeaderRules) {
    // The lines end in a plain LF here, unlike the file above, and the first case shows that this
    // is read as well.
    struct Case {
        const char* text;
        int sets;
    } cases[] = {
        {"[CONFIG]\nVersion=1\n[SETS]\nNumber=1\n[00]\nNAME=x\n", 1},
        {"[CONFIG]\nVersion=1\n[SETS]\n[00]\nNAME=x\n", 0},            // no "Number" line
        {"[CONFIG]\nVersion=2\n[SETS]\nNumber=1\n[00]\nNAME=x\n", 0},  // unknown version
        {"[SETS]\nNumber=1\n[00]\nNAME=x\n", 0},                       // no version
        {"[CONFIG]\nV=1\n[SETS]\nNumber=1\n[01]\nNAME=x\n", 0},        // numbers start at 00
    };
    for (const Case& c : cases) {
        const auto path = home.dir().path() / "old.rsv";
        testing_support::WriteFile(path, c.text);
        CReserveList list;
        // The result is 1 even when the header rules let no set through, so only the size tells
        // whether anything was read.
        EXPECT_EQ(list.ReadOldFile(path.string()), 1);
        EXPECT_EQ(list.GetSize(), c.sets) << c.text;
    }
}

// Each child process adds one entry to its own set per round, 200 rounds, both at once.
TEST_F(ReserveStoreTest, TwoProcessesSavingAtOnceLoseNothing) {
    constexpr int kRounds = 200;
    // Closed before the fork, so the children inherit no open store; each opens its own.
    store.reset();
    // Leaves only through _exit, so a child never returns into the test body, where it would fork
    // again and later tear down the parent's fixture. The codes 2, 3 and 4 stand for a failed
    // open, load and save.
    auto child = [&](const std::string& name) {
        platform::Error error;
        auto own = platform::Registry::OpenDefault(&error);
        if (!own) _exit(2);
        for (int i = 0; i < kRounds; ++i) {
            CReserveList list;
            // Opened before the load and held until the end of the round, after the save, so that
            // reading, changing and writing form one step. Opened after the load, it would let the
            // other process save in between, and this save would then drop that entry.
            ReserveListEdit edit(list);
            if (!list.Load(*own)) _exit(3);
            int index = list.FindByName(name);
            if (index < 0) {
                auto set = std::make_unique<CReserveSet>();
                set->name = name;
                // Chosen from the list just loaded, so the process that comes second sees the
                // first one's set and takes another identifier.
                set->identifier = list.NextFreeId();
                index = list.Add(std::move(set), true);
            }
            list[index].urls.AddNew(1, "http://h/" + name + "/" + std::to_string(i), "");
            if (!list.Save(*own)) _exit(4);
        }
        _exit(0);
    };
    std::vector<pid_t> pids;
    for (const char* name : {"left", "right"}) {
        // Both children are started before either is waited for; otherwise they would run one
        // after the other and never compete.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) child(name);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    platform::Error error;
    store = platform::Registry::OpenDefault(&error);
    ASSERT_TRUE(store) << error.detail;
    CReserveList list;
    ASSERT_TRUE(list.Load(*store));
    ASSERT_EQ(list.GetSize(), 2);
    for (const char* name : {"left", "right"}) {
        const int index = list.FindByName(name);
        ASSERT_GE(index, 0) << name;
        // One entry for each round: a lost save would leave fewer. The loop below also checks that
        // entry i stands at index i, so the order of the rounds is kept.
        ASSERT_EQ(list[index].urls.GetSize(), kRounds) << name;
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(list[index].urls[i].url,
                      std::string("http://h/") + name + "/" + std::to_string(i));
        }
    }
}

}  // namespace

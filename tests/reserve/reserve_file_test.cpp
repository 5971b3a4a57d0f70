/*
 * Checks writing reserve sets to a file and reading them back into a list. The tests export a list
 * built with AddSet or write the file's text by hand, then import it with a ScriptedPrompter that
 * supplies answers and records the questions. Results are judged on the returned count, the sets
 * now in the list and what was asked. A refused file gives -1 and leaves the list and its modified
 * counter as they were.
 */
#include "reserve/reserve_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ini.h"
#include "reserve/reserve_list.h"
#include "tests/reserve/reserve_helpers.h"
#include "tests/support/test_support.h"

using reserve::CReserveList;
using reserve::CReserveSet;
using reserve::ExportReserveSets;
using reserve::FormatEntry;
using reserve::ImportReserveSets;

namespace {

using engine::msgbox::kIdNo;
using engine::msgbox::kIdYes;

class ReserveFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (home.dir().path() / name).string(); }
    // Derives each text field from the name, with a different form per field, so that mixed-up
    // fields show in a comparison. The identifier is fetched before Add because it depends on what
    // the list already holds. Dates differ too: 1000000 for the first set of an empty list,
    // 1000001 for the second.
    static void AddSet(CReserveList& list, const std::string& name, int entries = 1) {
        auto set = std::make_unique<CReserveSet>();
        set->identifier = list.NextFreeId();
        set->name = name;
        set->date = 1000000 + list.GetSize();
        set->comment = "comment of " + name;
        set->folder = "/srv/" + name + "/";
        set->user_name = "user-" + name;
        set->password = "pw-" + name;
        for (int i = 0; i < entries; ++i) {
            // The remainder alternates the ticks, so entry 0 is unticked and entry 1 ticked, and
            // both values go through the file.
            set->urls.AddNew(i % 2, "ftp://host/" + name + "/" + std::to_string(i), "note " + name);
        }
        list.Add(std::move(set), true);
    }
    std::vector<std::string> Names(const CReserveList& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetSize(); ++i) names.push_back(list[i].name);
        return names;
    }
    testing_support::TempHome home;
};

TEST_F(ReserveFileTest, ExportThenImportGivesTheSameSets) {
    CReserveList source;
    AddSet(source, "日本語の名前", 3);
    // This URL is 618 characters long, which a small fixed buffer would cut, and has an equals
    // sign of its own, which must not be taken for the one after the key.
    source[0].urls[1].url = "http://host/cgi?q=" + std::string(600, 'x');
    AddSet(source, "b", 0);
    AddSet(source, "c", 2);
    // The source now reads "cba". The import gives out new identifiers in file order, so the
    // target reads "abc" while its sets still stand in the source's order.
    ASSERT_TRUE(source.Swap('a', 'c'));
    const std::string path = Path("sets.rsf");
    platform::Error error;
    ASSERT_TRUE(ExportReserveSets(source, path, &error)) << error.detail;
    const std::string bytes = testing_support::ReadFile(path);
    // AddSet starts each password with pw-, so one search covers all three sets.
    EXPECT_EQ(bytes.find("pw-"), std::string::npos) << "password in clear text";

    CReserveList target;
    ScriptedPrompter prompter;
    EXPECT_EQ(ImportReserveSets(target, path, prompter), 3);
    EXPECT_TRUE(prompter.asked.empty());
    EXPECT_EQ(target.modified, 1);
    EXPECT_EQ(target.display_order(), "abc");
    ASSERT_EQ(target.GetSize(), source.GetSize());
    for (int i = 0; i < source.GetSize(); ++i) {
        const CReserveSet& s = source[i];
        const CReserveSet& t = target[i];
        EXPECT_EQ(t.name, s.name);
        EXPECT_EQ(t.date, s.date);
        EXPECT_EQ(t.comment, s.comment);
        EXPECT_EQ(t.folder, s.folder);
        EXPECT_EQ(t.user_name, s.user_name);
        EXPECT_EQ(t.password, s.password);
        ASSERT_EQ(t.urls.GetSize(), s.urls.GetSize());
        for (int j = 0; j < s.urls.GetSize(); ++j) {
            // FormatEntry joins tick, URL and note, so one comparison covers the whole entry.
            EXPECT_EQ(FormatEntry(t.urls[j]), FormatEntry(s.urls[j]));
        }
    }
}

TEST_F(ReserveFileTest, AnEmptyListExportsOnlyTheCountAndAnExportReplacesAnEarlierFile) {
    const std::string path = Path("empty.rsf");
    CReserveList two;
    AddSet(two, "x");
    AddSet(two, "y");
    ASSERT_TRUE(ExportReserveSets(two, path, nullptr));
    CReserveList empty;
    ASSERT_TRUE(ExportReserveSets(empty, path, nullptr));
    // COMMON as the only section shows that the two set sections of the first export are gone, not
    // left behind the new text.
    EXPECT_EQ(platform::GetProfileSections(path), std::vector<std::string>{"COMMON"});
    EXPECT_EQ(platform::GetProfileString(path, "COMMON", "SET_NUM", ""), "0");
    CReserveList target;
    AddSet(target, "x");
    ScriptedPrompter prompter;
    EXPECT_EQ(ImportReserveSets(target, path, prompter), 0);
    EXPECT_EQ(target.GetSize(), 1);
    // The held set also went in through Add, so 0 shows that neither AddSet nor an import without
    // sets counts as a modification.
    EXPECT_EQ(target.modified, 0);
}

TEST_F(ReserveFileTest, DuplicateNamesAreAsked) {
    CReserveList file_sets;
    AddSet(file_sets, "b", 2);
    const std::string path = Path("dup.rsf");
    ASSERT_TRUE(ExportReserveSets(file_sets, path, nullptr));

    // The two sets named b differ in size, which tells them apart: one entry means the list's own
    // b was kept, two mean the file's b took its place.
    struct Case {
        int answer;
        std::string order;
        std::vector<std::string> names;
        int entries_of_b;
    } cases[] = {
        {kIdNo, "abc", {"a", "b", "c"}, 1},
        {kIdYes, "acb", {"a", "c", "b"}, 2},  // the replacement goes last, with b again free
    };
    for (const Case& c : cases) {
        CReserveList list;
        AddSet(list, "a");
        AddSet(list, "b");
        AddSet(list, "c");
        ScriptedPrompter prompter({c.answer});
        (void)ImportReserveSets(list, path, prompter);  // the question and its answer count here
        // This has to stop the test on failure, because the next line indexes asked[0].
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0], "重複する予約セット[b]がありました\n上書きしますか？");
        EXPECT_EQ(list.display_order(), c.order);
        EXPECT_EQ(Names(list), c.names);
        EXPECT_EQ(list[list.FindByName("b")].urls.GetSize(), c.entries_of_b);
    }
}

TEST_F(ReserveFileTest, TheLimitOfTheListIsAsked) {
    CReserveList file_sets;
    for (const char* name : {"s1", "dup", "s3", "s4", "s5"}) AddSet(file_sets, name);
    const std::string path = Path("five.rsf");
    ASSERT_TRUE(ExportReserveSets(file_sets, path, nullptr));
    // Makes 60 sets: held0 to held58 at indexes 0 to 58, then dup at 59.
    auto sixty = [&](CReserveList& list) {
        for (int i = 0; i < 59; ++i) AddSet(list, "held" + std::to_string(i));
        AddSet(list, "dup");
    };
    {
        CReserveList list;
        sixty(list);
        ScriptedPrompter prompter({kIdNo});
        // Declining at the limit ends the import before any set is taken, so no question about dup
        // follows.
        EXPECT_EQ(ImportReserveSets(list, path, prompter), 0);
        EXPECT_EQ(prompter.asked, std::vector<std::string>{
                                      "ファイル内の予約セットすべてを読み込むことができませんが"
                                      "処理を続けますか"});
        EXPECT_EQ(list.GetSize(), 60);
    }
    CReserveList list;
    sixty(list);
    ScriptedPrompter prompter({kIdYes, kIdYes});  // the limit, then the duplicate "dup"
    // The first two sets of the file are taken. The old dup at index 59 is removed, so s1 ends up
    // at 59 and the new dup at 60. The size is therefore 61, not 62, and s3 stays out although the
    // replacement left a place free.
    EXPECT_EQ(ImportReserveSets(list, path, prompter), 2);
    EXPECT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(list.GetSize(), 61);
    EXPECT_EQ(list[59].name, "s1");
    EXPECT_EQ(list[60].name, "dup");
    EXPECT_EQ(list.FindByName("s3"), -1);
}

TEST_F(ReserveFileTest, ReadingRulesOfEntriesAndValues) {
    const std::string path = Path("rules.rsf");
    testing_support::WriteFile(path,
                               "[COMMON]\nSET_NUM=1\n[SET_No.00]\nNAME=r\nFILES=3\n"
                               "000=1;http://h/a;note;extra\n002=0;ftp://host/pub/x.lzh;\n"
                               "PASSWORD=plain-from-an-old-version\n");
    CReserveList list;
    ScriptedPrompter prompter;
    ASSERT_EQ(ImportReserveSets(list, path, prompter), 1);
    const CReserveSet& s = list[0];
    // A file without a DATE line gives 0 and not the current time.
    EXPECT_EQ(s.date, 0);
    EXPECT_EQ(s.comment, "");
    EXPECT_EQ(s.password, "plain-from-an-old-version");
    ASSERT_EQ(s.urls.GetSize(), 3);
    EXPECT_EQ(FormatEntry(s.urls[0]), "1;http://h/a;note");
    EXPECT_EQ(FormatEntry(s.urls[1]), "0;;");
    EXPECT_EQ(FormatEntry(s.urls[2]), "0;ftp://host/pub/x.lzh;");
}

// A file as the Windows program wrote it: Shift_JIS, CR LF.
TEST_F(ReserveFileTest, ShiftJisFileOfTheWindowsProgram) {
    const std::string path = Path("windows.rsf");
    // In Shift_JIS the second byte of 予 has the value of a backslash, so the bytes must be decoded
    // before a backslash is given any meaning. FOLDER ends in a real backslash directly before CR
    // LF, which must stay in the value without joining the next line.
    testing_support::WriteFile(
        path,
        "[COMMON]\r\nSET_NUM=1\r\n[SET_No.00]\r\nNAME=\x97\x5c\x96\xf1\xc3\xbd\xc4\r\n"
        "DATE=978307200\r\nCOMMENT=\x83\x5f\x83\x45\x83\x93\x83\x8d\x81\x5b\x83\x68\r\n"
        "FOLDER=C:\\DL\\\r\nFILES=1\r\nUSERNAME=u\r\nPASSWORD=\r\n"
        "000=1;http://h/\x97\x5c.zip;\x83\x65\x83\x58\x83\x67\r\n");
    CReserveList list;
    ScriptedPrompter prompter;
    ASSERT_EQ(ImportReserveSets(list, path, prompter), 1);
    const CReserveSet& s = list[0];
    EXPECT_EQ(s.name, "予約ﾃｽﾄ");
    EXPECT_EQ(s.date, 978307200);
    EXPECT_EQ(s.comment, "ダウンロード");
    EXPECT_EQ(s.folder, "C:\\DL\\");
    ASSERT_EQ(s.urls.GetSize(), 1);
    EXPECT_EQ(s.urls[0].url, "http://h/予.zip");
    EXPECT_EQ(s.urls[0].note, "テスト");
}

// Counts a file declares are bounded by what it holds: nothing is made up or allocated on
// a number alone, and what was left out is said in one message.
TEST_F(ReserveFileTest, OnlyWhatTheFileHoldsIsRead) {
    // The fourth row combines the rules. SET_NUM=3 covers 00 to 02: 00 has no name and is skipped,
    // 01 is absent, 02 is added and 03 lies beyond the count, so two sections are found and one
    // set results. Its entries run up to the last line present, so with only 001 there is an empty
    // entry 0 and then entry 1, two in all. A negative count reads as no sets and brings no
    // message.
    struct Case {
        const char* text;
        std::vector<std::string> names;  // added after the one set the list holds
        std::vector<int> entries;        // of each added set
        const char* note;                // "" when none
    } cases[] = {
        {"[COMMON]\nSET_NUM=2147483647\n[SET_No.00]\nNAME=x\n",
         {"x"},
         {0},
         "予約セット数 2147483647 に対して、予約セットは 1 件しかありません"},
        {"[COMMON]\nSET_NUM=5\n",
         {},
         {},
         "予約セット数 5 に対して、予約セットは 0 件しかありません"},
        {"[COMMON]\nSET_NUM=1\n[SET_No.00]\nNAME=big\nFILES=100000\n000=1;http://h/a;\n",
         {"big"},
         {1},
         "予約セット[big]のURL数 100000 に対して、URLは 1 件しかありません"},
        {"[COMMON]\nSET_NUM=3\n[SET_No.02]\nNAME=z\nFILES=3\n001=1;http://h/b;\n"
         "[SET_No.00]\nCOMMENT=no name\n[SET_No.03]\nNAME=beyond\n",
         {"z"},
         {2},
         "予約セット数 3 に対して、予約セットは 2 件しかありません\n"
         "名前のない予約セット 1 件は読み込みません\n"
         "予約セット[z]のURL数 3 に対して、URLは 2 件しかありません"},
        {"[COMMON]\nSET_NUM=-4\n[SET_No.00]\nNAME=x\n", {}, {}, ""},
    };
    for (const Case& c : cases) {
        const std::string path = Path("bounded.rsf");
        testing_support::WriteFile(path, c.text);
        CReserveList list;
        AddSet(list, "held");
        ScriptedPrompter prompter({kIdYes, kIdYes});
        EXPECT_EQ(ImportReserveSets(list, path, prompter), static_cast<int>(c.names.size()))
            << c.text;
        std::vector<std::string> names;
        std::vector<int> entries;
        // Starts at 1 because index 0 is the set held before the import.
        for (int i = 1; i < list.GetSize(); ++i) {
            names.push_back(list[i].name);
            entries.push_back(list[i].urls.GetSize());
        }
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_EQ(entries, c.entries) << c.text;
        // For "" the first character is the terminating zero, so the row expects no message at
        // all, not one empty message.
        const std::vector<std::string> notes =
            *c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{};
        EXPECT_EQ(prompter.asked, notes) << c.text;
    }
}

TEST_F(ReserveFileTest, WhatIsNotAReserveSetFileIsRefused) {
    const std::string folder = Path("folder.rsf");
    std::filesystem::create_directory(folder);
    const std::string empty = Path("empty.rsf"), garbage = Path("garbage.rsf");
    testing_support::WriteFile(empty, "");
    std::string bytes;
    // As 251 is prime and does not divide 7919, the bytes run through all values from 0 to 250,
    // zero and line ends included, before they repeat.
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919) % 251);
    // A well-formed set section after the garbage does not save the file, since there is no
    // [COMMON] section.
    testing_support::WriteFile(garbage, bytes + "\n[SET_No.00]\nNAME=x\n");
    // A folder and a missing path get the same result and message as a readable file with the
    // wrong content.
    for (const std::string& path : {empty, garbage, folder, Path("missing.rsf")}) {
        CReserveList list;
        AddSet(list, "held");
        ScriptedPrompter prompter({kIdYes, kIdYes});
        platform::Error error;
        EXPECT_EQ(ImportReserveSets(list, path, prompter, &error), -1) << path;
        EXPECT_EQ(error.detail, "予約セットファイルではありません: " + path);
        EXPECT_EQ(list.GetSize(), 1);
        EXPECT_EQ(list.modified, 0);
        EXPECT_TRUE(prompter.asked.empty());
    }
}

}  // namespace

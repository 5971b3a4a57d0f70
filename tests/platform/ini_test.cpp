/*
 * Checks reading and writing of ini files against the rules of the Windows profile calls. Each
 * test works on a file in its own temporary folder, reads it through the lookup functions or a
 * ProfileReader, and compares written files byte for byte where layout matters. Names match
 * without regard to case, and the first of several equal sections or keys is the one that counts.
 * Writing has to keep what reading depends on: values come back as given, and no value or name may
 * alter the structure of the file.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each odd line serves a row of the table below. The last header equals "SET_No.00" apart from
// case, so the NAME under it must never be found.
const char kSample[] =
    "; a comment=line\r\n"
    "[COMMON]\r\n"
    "SET_NUM = 3 \r\n"
    "Empty=\r\n"
    "\r\n"
    "[ SET_No.00 ]\r\n"
    "NAME=  first set  \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Half=\"x\r\n"
    "Url=1;http://h/a=b;note\r\n"
    "Japanese=日本語テキスト\r\n"
    "NoEquals\r\n"
    "[set_no.00]\r\n"
    "NAME=second header is not read\r\n";

struct ReadCase {
    const char* section;
    const char* key;
    const char* def;
    // Size as in the Windows call, counting the closing zero: 6 leaves room for 5 bytes, so "first
    // set" is cut to "first", and 1 leaves room for none. 0 means no limit here.
    size_t buffer;
    const char* expected;
};

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, ReadsAsTheWindowsCall) {
    TempDir dir;
    std::string file = dir.str() + "/sample.ini";
    WriteFile(file, kSample);
    const ReadCase& c = GetParam();
    EXPECT_EQ(platform::GetProfileString(file, c.section, c.key, c.def, c.buffer), c.expected);
}

// The default is used only when the key is not found: a key with nothing after "=", or with no "="
// at all, answers an empty text. A default goes through the same trimming and cutting as a stored
// value, so "abcdef" with a buffer of 4 gives "abc". Quotes come off only as a matching pair,
// which leaves the lone one in "Half" standing.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"COMMON", "SET_NUM", "", 0, "3"},
        ReadCase{"common", "set_num", "", 0, "3"},             // case
        ReadCase{"SET_No.00", "NAME", "", 0, "first set"},     // blanks trimmed
        ReadCase{"SET_No.00", "Quoted", "", 0, "  padded  "},  // one pair of quotes
        ReadCase{"SET_No.00", "Single", "", 0, "x"}, ReadCase{"SET_No.00", "Half", "", 0, "\"x"},
        ReadCase{"SET_No.00", "Url", "", 0, "1;http://h/a=b;note"},  // first "="
        ReadCase{"COMMON", "Empty", "dflt", 0, ""},                  // present though empty
        ReadCase{"COMMON", "Missing", "0;;", 0, "0;;"},
        ReadCase{"COMMON", "Missing", "def  ", 0, "def"},  // default trimmed
        ReadCase{"Nowhere", "NAME", "d", 0, "d"}, ReadCase{"SET_No.00", "NoEquals", "d", 0, ""},
        ReadCase{"; a comment", "line", "d", 0, "d"},
        ReadCase{"SET_No.00", "NAME", "", 6, "first"},  // buffer of 6: 5 bytes
        ReadCase{"SET_No.00", "NAME", "", 1, ""}, ReadCase{"COMMON", "Missing", "abcdef", 4, "abc"},
        // 4 bytes would end inside the second character: cut before it.
        ReadCase{"SET_No.00", "Japanese", "", 5, "日"}));

// Digits are read up to the first other character, so "12abc" gives 12 and "abc" gives 0, while an
// empty or missing value gives the default 99. 4294967295 does not fit a signed 32-bit number and
// wraps to -1.
TEST(Ini, ReadsIntegersAsTheWindowsCall) {
    TempDir dir;
    std::string file = dir.str() + "/n.ini";
    WriteFile(file,
              "[s]\nplain=42\nneg=-7\nplus=+8\ntail=12abc\nword=abc\nempty=\nbig=4294967295\n");
    struct {
        const char* key;
        int32_t expected;
    } cases[] = {{"plain", 42}, {"neg", -7},   {"plus", 8}, {"tail", 12},
                 {"word", 0},   {"empty", 99}, {"big", -1}, {"missing", 99}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::GetProfileInt(file, "s", c.key, 99), c.expected) << c.key;
}

// A reader's names are what the lookups find: a repeated section header or key adds none.
TEST(Ini, ReaderListsTheNamesAsTheProfileFunctions) {
    TempDir dir;
    const std::string file = dir.str() + "/names.ini";
    // Adds a key repeated in another case and a second [COMMON] section, neither of which may add
    // a name to the lists.
    WriteFile(file, std::string(kSample) + "[Extra]\nk=1\nK=2\n[COMMON]\nlate=1\n");
    const platform::ProfileReader reader(file);
    EXPECT_EQ(reader.Sections(), platform::GetProfileSections(file));
    EXPECT_EQ(reader.Sections(), (std::vector<std::string>{"COMMON", "SET_No.00", "Extra"}));
    // The names vary in case and in surrounding blanks, and one does not exist; the reader must
    // treat each as the single calls do.
    for (const char* section : {"COMMON", "set_no.00", " Extra ", "Nowhere"}) {
        EXPECT_EQ(reader.Keys(section), platform::GetProfileKeys(file, section)) << section;
    }
    EXPECT_EQ(reader.Keys("extra"), std::vector<std::string>{"k"});
    // "late" is absent because it stands under the second [COMMON], which lookups do not reach.
    EXPECT_EQ(reader.Keys("COMMON"), (std::vector<std::string>{"SET_NUM", "Empty"}));
}

TEST(Ini, ReadsShiftJisFiles) {
    TempDir dir;
    std::string file = dir.str() + "/old.rsf";
    WriteFile(file, "[SET_No.00]\r\nNAME=\x93\xfa\x96\x7b\xb1\r\n");
    EXPECT_EQ(platform::GetProfileString(file, "SET_No.00", "NAME", ""), "日本ｱ");
    // A write converts the whole file to UTF-8.
    ASSERT_TRUE(platform::WriteProfileString(file, "SET_No.00", "DATE", "1"));
    // The old value is now UTF-8 and the line ends have changed from CR LF to LF, although only
    // DATE was written.
    EXPECT_EQ(ReadFile(file), "[SET_No.00]\nNAME=日本ｱ\nDATE=1\n");
}

TEST(Ini, WritingCreatesFileAndSectionAndReplacesInPlace) {
    TempDir dir;
    std::string file = dir.str() + "/new.ini";
    ASSERT_TRUE(platform::WriteProfileString(file, "COMMON", "SET_NUM", "1"));
    ASSERT_TRUE(platform::WriteProfileString(file, "SET_No.00", "NAME", "a"));
    // "common" finds the existing [COMMON], so the key joins that section instead of opening a new
    // one at the end.
    ASSERT_TRUE(platform::WriteProfileString(file, "common", "Other", "x"));
    // Replaces the value where it stands and keeps the key's first spelling, "SET_NUM".
    ASSERT_TRUE(platform::WriteProfileString(file, "COMMON", "set_num", "2"));
    EXPECT_EQ(ReadFile(file), "[COMMON]\nSET_NUM=2\nOther=x\n\n[SET_No.00]\nNAME=a\n");
    EXPECT_EQ(platform::GetProfileSections(file),
              (std::vector<std::string>{"COMMON", "SET_No.00"}));
    EXPECT_EQ(platform::GetProfileKeys(file, "common"),
              (std::vector<std::string>{"SET_NUM", "Other"}));
}

// The blank line before [b] stays the separator: the new key goes directly below "k=1", not below
// the gap.
TEST(Ini, KeyGoesAfterTheLastLineOfItsSection) {
    TempDir dir;
    std::string file = dir.str() + "/gap.ini";
    WriteFile(file, "[a]\nk=1\n\n[b]\nk=2\n");
    ASSERT_TRUE(platform::WriteProfileString(file, "a", "n", "3"));
    EXPECT_EQ(ReadFile(file), "[a]\nk=1\nn=3\n\n[b]\nk=2\n");
}

// Reading takes off blanks and one pair of quotes, so a value that itself begins and ends with
// quotes comes back whole only if writing allows for that.
TEST(Ini, WrittenValuesReadBackAsGiven) {
    TempDir dir;
    std::string file = dir.str() + "/values.ini";
    const char* values[] = {"\"quoted\"", "'single'", "a=b;c", "日本語", "", "\"", "x\"y\""};
    for (const char* v : values) {
        ASSERT_TRUE(platform::WriteProfileString(file, "s", "k", v));
        EXPECT_EQ(platform::GetProfileString(file, "s", "k", "def"), v);
    }
}

// Each line-break character becomes one blank, so "\r\n" turns into two. The text then stays on
// the line of its own key, and "[COMMON]" is not read as a header.
TEST(Ini, ValueLineBreaksCannotInjectKeys) {
    TempDir dir;
    std::string file = dir.str() + "/inject.ini";
    ASSERT_TRUE(platform::WriteProfileString(file, "s", "COMMENT", "a\n[COMMON]\r\nSET_NUM=9"));
    EXPECT_EQ(platform::GetProfileString(file, "s", "COMMENT", ""), "a [COMMON]  SET_NUM=9");
    EXPECT_EQ(platform::GetProfileSections(file), std::vector<std::string>{"s"});
}

// Such names would change meaning when read: "a=b" would become key "a", "[x" a header, ";x" a
// comment, and "a]b" would end its header early.
TEST(Ini, RefusesNamesThatWouldReadBackAsSomethingElse) {
    TempDir dir;
    std::string file = dir.str() + "/bad.ini";
    const std::pair<const char*, const char*> bad[] = {{"s", ""},   {"s", "a=b"},  {"s", "[x"},
                                                       {"s", ";x"}, {"s", "a\nb"}, {"a]b", "k"},
                                                       {"a\n", "k"}};
    for (const auto& [section, key] : bad)
        EXPECT_FALSE(platform::WriteProfileString(file, section, key, "v")) << section << key;
    // The refusal comes before anything is written, so not even an empty file is left.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Ini, WriteKeepsModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string file = dir.str() + "/mode.ini";
    WriteFile(file, "[s]\n");
    chmod(file.c_str(), 0600);
    // Both entries go in with one call, which must succeed or fail as a whole for the caller.
    ASSERT_TRUE(platform::WriteProfileStrings(file, {{"s", "a", "1"}, {"s", "b", "2"}}));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mode was narrowed before the write; a file readable by its owner alone must not become
    // readable by others through saving.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One entry in the folder is the ini file itself; a temporary file left behind would make it
    // two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Writing creates a missing file but not the folder it should be in.
TEST(Ini, WriteIntoMissingFolderFails) {
    TempDir dir;
    EXPECT_FALSE(platform::WriteProfileString(dir.str() + "/no/such.ini", "s", "k", "v"));
}

}  // namespace

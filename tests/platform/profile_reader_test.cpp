/*
 * Runs a table of lookups through a ProfileReader and through the per-call GetProfileString and
 * GetProfileInt on the same file, so a difference between the two fails, then pins a few answers
 * outright.
 */
#include <gtest/gtest.h>

#include "platform/ini.h"
#include "tests/support/test_support.h"

namespace {

// The reader reads the file once and must answer every lookup as the per-call functions do.
TEST(ProfileReaderTest, AnswersAsTheProfileFunctions) {
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "f.ini").string();
    // The text mixes CR LF and LF, repeats a key in another case and opens [Sec] again as [SEC],
    // so the lookups of key and only depend on how duplicates are resolved.
    testing_support::WriteFile(
        path,
        "[Sec]\r\nkey = value  \r\nKEY=second\r\nn=-12abc\r\nq=\"quoted\"\r\n"
        "empty=\r\n; comment=x\r\nlong=0123456789\r\n"
        "[other]\nkey=o\n[SEC]\nkey=later section\nonly=late\n");
    const platform::ProfileReader reader(path);
    struct Case {
        const char* section;
        const char* key;
        size_t buffer;
    } cases[] = {
        {"Sec", "key", 0},   {"sec", "KEY", 0},     {" Sec ", " key ", 0}, {"Sec", "q", 0},
        {"Sec", "empty", 0}, {"Sec", "comment", 0}, {"Sec", "long", 5},    {"Sec", "only", 0},
        {"other", "key", 0}, {"missing", "key", 0}, {"Sec", "n", 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.section) + "/" + c.key;
        EXPECT_EQ(reader.GetString(c.section, c.key, "def  ", c.buffer),
                  platform::GetProfileString(path, c.section, c.key, "def  ", c.buffer))
            << what;
        EXPECT_EQ(reader.GetInt(c.section, c.key, 7),
                  platform::GetProfileInt(path, c.section, c.key, 7))
            << what;
    }
    // Agreement alone would pass if both sides were wrong alike. The first key line wins, without
    // its trailing blanks, and -12abc reads as -12.
    EXPECT_EQ(reader.GetString("Sec", "key", ""), "value");
    EXPECT_EQ(reader.GetInt("Sec", "n", 0), -12);
    const platform::ProfileReader missing((dir.path() / "none.ini").string());
    EXPECT_EQ(missing.GetString("a", "b", "d"), "d");
}

}  // namespace

/*
 * Drives the text import and export of the registry store in both directions: text is parsed into
 * a list of operations, the list is applied to the store, and the store is written out as text
 * again for comparison. A parse error ends an import before ApplyRegFile is called. The fixture
 * opens the default store in a temporary home before each test. The round-trip tests then switch
 * to a second home and open the store anew, so what they read back can only have come from the
 * imported text.
 */
#include "platform/regfile.h"

#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "tests/support/test_support.h"

namespace {

using platform::Hive;
using platform::Registry;

constexpr char kApp[] = "Software\\Kaze\\Rakuda";

class RegFileTest : public testing::Test {
protected:
    void SetUp() override {
        platform::Error error;
        store_ = Registry::OpenDefault(&error);
        ASSERT_TRUE(store_) << error.detail;
    }

    // Parses and applies; answers the error text ("" on success).
    std::string Import(const std::string& bytes) {
        platform::RegFileContent content;
        platform::Error error;
        if (!platform::ParseRegFile(bytes, &content, &error)) return error.detail;
        // Kept for the tests to inspect once parsing succeeds. A failed parse returns earlier and
        // leaves the list of the previous import in place.
        skipped_ = content.skipped;
        if (!platform::ApplyRegFile(*store_, content.ops, &error)) return error.detail;
        return "";
    }

    // An empty key exports the whole store. A failure is recorded without ending the test, and the
    // text gathered so far is returned.
    std::string Export(std::string_view key = "") {
        std::string text;
        platform::Error error;
        EXPECT_TRUE(platform::ExportRegFile(*store_, key, &text, &error)) << error.detail;
        return text;
    }

    testing_support::TempHome home_;
    std::unique_ptr<Registry> store_;
    std::vector<std::string> skipped_;
};

TEST_F(RegFileTest, ExportsTheWindowsTextForm) {
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, kApp, "", "default"));
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, kApp, "SaveDirectory", "/home/u/\"dl\"\\"));
    ASSERT_TRUE(store_->SetInt(Hive::CurrentUser, kApp, "RegVer", 106));
    ASSERT_TRUE(store_->SetInt(Hive::CurrentUser, kApp, "Neg", -2));
    ASSERT_TRUE(
        store_->SetString(Hive::CurrentUser, std::string(kApp) + "\\ReserveList", "名前", "予約"));
    // A key beside the exported one, to show that the export stays within the subtree it was asked
    // for.
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, "Software\\Other", "x", "not exported"));
    // Quotes and backslashes are escaped by a backslash, and numbers are eight hex digits of the
    // 32-bit pattern: 106 is 0000006a and -2 is fffffffe in two's complement. The unnamed default
    // value is written as @.
    EXPECT_EQ(Export("HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda"),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda]\n"
              "@=\"default\"\n"
              "\"SaveDirectory\"=\"/home/u/\\\"dl\\\"\\\\\"\n"
              "\"RegVer\"=dword:0000006a\n"
              "\"Neg\"=dword:fffffffe\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\ReserveList]\n"
              "\"名前\"=\"予約\"\n"
              "\n");
    // The short hive name is accepted here as well, and the error has to name the key that was not
    // found.
    std::string text;
    platform::Error error;
    EXPECT_FALSE(platform::ExportRegFile(*store_, "HKCU\\Software\\Missing", &text, &error));
    EXPECT_NE(error.detail.find("Software\\Missing"), std::string::npos);
}

TEST_F(RegFileTest, ExportThenImportGivesTheSameStore) {
    // The line break inside the value is the hard part: a quoted string sits on one line, so this
    // value needs the hex form, and its length makes that form continue over several lines.
    const std::string multi_line = "first line\r\nsecond \"line\" with a long tail to wrap the hex";
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, kApp, "Path", "C:\\a\\\"b\""));
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, kApp, "Note", multi_line));
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, kApp, "", ""));
    ASSERT_TRUE(store_->SetInt(Hive::CurrentUser, kApp, "Min", INT32_MIN));
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, std::string(kApp) + "\\ReserveList\\a", "000",
                                  "1;u;n"));
    // A key without values or subkeys has nothing but its header line in the text, so it would be
    // lost if the export wrote only keys that hold something.
    ASSERT_TRUE(store_->CreateKey(Hive::CurrentUser, std::string(kApp) + "\\Empty"));
    ASSERT_TRUE(store_->SetInt(Hive::LocalMachine, "Software\\X", "n", 1));
    ASSERT_TRUE(store_->SetString(Hive::ClassesRoot, ".rsf", "", "Rakuda.ReserveSet"));
    const std::string exported = Export();

    // A new home gives an empty default store. Importing into the first one would prove nothing,
    // since the values would be there already.
    testing_support::TempHome other_home;
    platform::Error error;
    store_ = Registry::OpenDefault(&error);
    ASSERT_TRUE(store_) << error.detail;
    ASSERT_EQ(Import(exported), "");
    // Comparing the two exports covers the order of keys and values too. The lookups after it
    // catch a mistake that export and import might make in the same way.
    EXPECT_EQ(Export(), exported);
    EXPECT_EQ(store_->GetString(Hive::CurrentUser, kApp, "Note", ""), multi_line);
    EXPECT_EQ(store_->GetInt(Hive::CurrentUser, kApp, "Min", 0), INT32_MIN);
    EXPECT_TRUE(store_->KeyExists(Hive::CurrentUser, std::string(kApp) + "\\Empty"));
}

// Every key of a deep tree is read and written by its id, not walked to from the hive: a
// walk per key made 2,000 levels take seconds.
TEST_F(RegFileTest, DeepKeyRoundTrips) {
    // The loop adds k1 to k1999 below Deep, which makes 2000 keys in all. One value halfway down
    // and one at the bottom show that values stay with their own level.
    std::string deep = "Deep";
    for (int level = 1; level < 2000; ++level) {
        deep += "\\k" + std::to_string(level);
        if (level == 1000) {
            ASSERT_TRUE(store_->SetString(Hive::CurrentUser, deep, "middle", "m"));
        }
    }
    ASSERT_TRUE(store_->SetInt(Hive::CurrentUser, deep, "bottom", 2000));
    const std::string exported = Export("HKEY_CURRENT_USER\\Deep");
    size_t keys = 0;
    // The leading newline limits the match to headers at the start of a line. The version line
    // comes first in the text, so even the first header has a newline before it.
    for (size_t at = exported.find("\n[HKEY_"); at != std::string::npos;
         at = exported.find("\n[HKEY_", at + 1)) {
        ++keys;
    }
    EXPECT_EQ(keys, 2000u);

    testing_support::TempHome other_home;
    platform::Error error;
    store_ = Registry::OpenDefault(&error);
    ASSERT_TRUE(store_) << error.detail;
    ASSERT_EQ(Import(exported), "");
    EXPECT_EQ(store_->GetInt(Hive::CurrentUser, deep, "bottom", 0), 2000);
    EXPECT_EQ(Export("HKEY_CURRENT_USER\\Deep"), exported);
}

// What regedit writes: UTF-16LE with BOM, CR LF, long hex values continued over lines.
TEST_F(RegFileTest, ReadsUtf16FileAsRegeditWritesIt) {
    // These entries exist beforehand so that the two deletion forms in the text, [-key] and
    // "name"=-, have something to remove.
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, kApp, "Old", "gone"));
    ASSERT_TRUE(
        store_->SetString(Hive::CurrentUser, std::string(kApp) + "\\Stale\\Deep", "x", "gone"));
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\Stale]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda]\r\n"
        "@=\"既定\"\r\n"
        "\"SaveDirectory\"=\"C:\\\\ダウンロード\\\\\"\r\n"
        "\"Comment\"=\"ｶﾀｶﾅ \\\"quoted\\\"\"\r\n"
        "\"RegVer\"=dword:0000006A\r\n"
        "\"Old\"=-\r\n"
        "\"Expand\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,49,00,\\\r\n"
        "  4c,00,45,00,25,00,00,00\r\n"
        "\"Wide\"=hex(1):41,00,0a,00,42,00,00,00\r\n"
        "\"Four\"=hex(4):01,02,00,00\r\n"
        "\r\n";
    std::string utf16 = "\xFF\xFE" + platform::Utf8ToUtf16Le(text);
    ASSERT_EQ(Import(utf16), "");
    EXPECT_FALSE(store_->KeyExists(Hive::CurrentUser, std::string(kApp) + "\\Stale"));
    EXPECT_EQ(store_->GetString(Hive::CurrentUser, kApp, "", ""), "既定");
    // The name is looked up in another case than the file wrote it, and the doubled backslashes of
    // the text have become single ones.
    EXPECT_EQ(store_->GetString(Hive::CurrentUser, kApp, "savedirectory", ""),
              "C:\\ダウンロード\\");
    EXPECT_EQ(store_->GetString(Hive::CurrentUser, kApp, "Comment", ""), "ｶﾀｶﾅ \"quoted\"");
    EXPECT_EQ(store_->GetInt(Hive::CurrentUser, kApp, "RegVer", 0), 106);
    EXPECT_FALSE(store_->GetValue(Hive::CurrentUser, kApp, "Old"));
    EXPECT_FALSE(store_->GetValue(Hive::CurrentUser, kApp, "Expand"));
    // The bytes are UTF-16LE units 0041, 000a, 0042 and 0000. The closing zero unit is a
    // terminator and does not become part of the string.
    EXPECT_EQ(store_->GetString(Hive::CurrentUser, kApp, "Wide", ""), "A\nB");
    // The four bytes 01,02,00,00 are read with the lowest first, which gives 0x00000201, or 513.
    EXPECT_EQ(store_->GetInt(Hive::CurrentUser, kApp, "Four", 0), 0x201);
    EXPECT_EQ(skipped_.size(), 1u);
    EXPECT_NE(skipped_[0].find("11 行目"), std::string::npos) << skipped_[0];
    EXPECT_NE(skipped_[0].find("hex(2)"), std::string::npos) << skipped_[0];
}

TEST_F(RegFileTest, ReadsShiftJisRegedit4AndUtf8WithBom) {
    // REGEDIT4 strings are in the ANSI code page, hex(1) ones too.
    ASSERT_EQ(Import("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda]\r\n"
                     "\"Name\"=\"\x93\xfa\x96\x7b\"\r\n\"Hex\"=hex(1):b1,b2,00\r\n"),
              "");
    // The bytes 93 fa 96 7b are two double-byte Shift_JIS characters. In the hex value, b1 and b2
    // are one half-width katakana each and 00 ends the string.
    EXPECT_EQ(store_->GetString(Hive::CurrentUser, kApp, "Name", ""), "日本");
    EXPECT_EQ(store_->GetString(Hive::CurrentUser, kApp, "Hex", ""), "ｱｲ");
    ASSERT_EQ(Import("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKCU\\Software\\Kaze\\"
                     "Rakuda]\n\"Name\"=\"名前\"\n"),
              "");
    EXPECT_EQ(store_->GetString(Hive::CurrentUser, kApp, "Name", ""), "名前");
}

TEST_F(RegFileTest, ValueKindsTheStoreCannotHoldAreSkippedWithTheirLine) {
    ASSERT_EQ(Import("Windows Registry Editor Version 5.00\n"
                     "\n"
                     "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda]\n"
                     "\"Bin\"=hex:01,02,\\\n"
                     "  03\n"
                     "\"Multi\"=hex(7):41,00,00,00,00,00\n"
                     "@=hex(0):\n"
                     "\"Kept\"=dword:00000001\n"
                     "\n"
                     "[HKEY_USERS\\.DEFAULT\\Software]\n"
                     "\"Elsewhere\"=\"x\"\n"),
              "");
    EXPECT_EQ(store_->GetInt(Hive::CurrentUser, kApp, "Kept", 0), 1);
    EXPECT_FALSE(store_->GetValue(Hive::CurrentUser, kApp, "Bin"));
    ASSERT_EQ(skipped_.size(), 4u);
    const char* expected[] = {"4 行目", "6 行目", "7 行目", "10 行目"};
    // rfind with start position 0 can match only at the beginning, so this tests that the message
    // starts with the line number.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(skipped_[i].rfind(expected[i], 0), 0u) << skipped_[i];
}

// One bad line anywhere and the store is left exactly as it was.
TEST_F(RegFileTest, MalformedLineImportsNothing) {
    const std::string head =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[-HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\\Keep]\n"
        "[HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda]\n"
        "\"Set\"=\"new\"\n";
    // The second member is a piece of text the error must contain. In the last case that is the
    // encoding, not a line: its final unit is D800, a high surrogate with no partner. That string
    // needs its length of 6 because it contains NULs.
    struct {
        std::string text;
        const char* line;
    } cases[] = {
        {"Windows Registry Editor Version 4.00\n[HKCU\\A]\n", "1 行目"},
        {"", "1 行目"},
        {head + "\"Bad\"=dword:123456789\n", "6 行目"},
        {head + "\"Bad\"=dword:xyz\n", "6 行目"},
        {head + "\"Bad\"=\"unterminated\n", "6 行目"},
        {head + "\"Bad\"=\"a\" trailing\n", "6 行目"},
        {head + "\"Bad\"\n", "6 行目"},
        {head + "Bad=\"x\"\n", "6 行目"},
        {head + "\"Bad\"=hex:1,zz\n", "6 行目"},
        {head + "\"Bad\"=hex(1):41\n", "6 行目"},  // odd UTF-16
        {head + "[HKEY_CURRENT_USER\\Software\n", "6 行目"},
        {head + "[]\n", "6 行目"},
        {head + "[-HKEY_CURRENT_USER]\n", "6 行目"},  // a whole hive is never deleted
        {head + "\n\"x\"=\"y\",\\\n\"z\"\n", "7 行目"},
        {"Windows Registry Editor Version 5.00\n\"NoKey\"=\"x\"\n", "2 行目"},
        {"\xFF\xFE" + std::string("W\0i\0\0\xD8", 6), "UTF-16"},
    };
    // Gives the valid head something to destroy, so a partly applied import would show up in the
    // comparison with the earlier export.
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, std::string(kApp) + "\\Keep", "v", "kept"));
    ASSERT_TRUE(store_->SetString(Hive::CurrentUser, kApp, "Set", "old"));
    const std::string before = Export();
    for (const auto& c : cases) {
        std::string error = Import(c.text);
        EXPECT_NE(error.find(c.line), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(Export(), before) << c.text;
    }
}

TEST(RegFileKeyPath, SplitsHiveAndPath) {
    struct {
        const char* text;
        bool ok;
        Hive hive;
        const char* path;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Kaze", true, Hive::CurrentUser, "Software\\Kaze"},
        {"hkcu\\Software\\", true, Hive::CurrentUser, "Software"},
        {"HKEY_LOCAL_MACHINE", true, Hive::LocalMachine, ""},
        {"HKCR\\.rsf", true, Hive::ClassesRoot, ".rsf"},
        {"HKEY_USERS\\x", false, Hive::CurrentUser, ""},
        {"", false, Hive::CurrentUser, ""},
    };
    for (const auto& c : cases) {
        Hive hive = Hive::CurrentUser;
        std::string path;
        ASSERT_EQ(platform::ParseKeyPath(c.text, &hive, &path), c.ok) << c.text;
        // hive and path are compared only after a successful parse; for a rejected text the
        // table's values for them are mere fillers.
        if (!c.ok) continue;
        EXPECT_EQ(hive, c.hive) << c.text;
        EXPECT_EQ(path, c.path) << c.text;
    }
}

}  // namespace

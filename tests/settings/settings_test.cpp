/*
 * Checks how the settings record travels between memory and the store: defaults on a first start,
 * correction of stored values, the recent lists, a full round trip, a refused save and the keys
 * that a save leaves alone. Tests plant raw values in a store under a temporary home, or change a
 * loaded record, and then go through LoadSettings and SaveSettings. Whole records are compared
 * through SettingsFields, which gives them as ordered pairs of name and text. A load can write
 * too: it creates the mark of the reserve list when there is none, and tests on exact store
 * contents count on that.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <map>
#include <variant>

#include "platform/registry.h"
#include "platform/xdg.h"
#include "tests/support/test_support.h"

using settings::AppSectionKey;
using settings::AppSettings;
using settings::kAppKey;
using settings::SaveSettings;
using settings::SettingsFields;

namespace {

using platform::Hive;
using platform::Registry;
using platform::RegValue;

constexpr Hive kCU = Hive::CurrentUser;

// Gives up the order of the fields for lookup by name. Indexing the result with an unknown name
// yields an empty text, not an error, so a misspelt name shows up as a mismatch.
std::map<std::string, std::string> FieldMap(const AppSettings& settings) {
    std::map<std::string, std::string> map;
    for (const auto& [name, value] : SettingsFields(settings)) map[name] = value;
    return map;
}

// Keeps the order in which the store lists the values, so the comparisons below also pin that
// order.
std::vector<std::string> ValueNames(Registry& store, const std::string& key) {
    std::vector<std::string> names;
    for (const auto& v : store.Values(kCU, key)) names.push_back(v.name);
    return names;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Error error;
        store_ = Registry::OpenDefault(&error);
        ASSERT_TRUE(store_) << error.detail;
    }

    // Starts from a new record each time, so two calls can agree only through the defaults or the
    // store.
    AppSettings Load() {
        AppSettings settings;
        LoadSettings(*store_, settings);
        return settings;
    }

    // The home must be in place before SetUp opens the store, and it is destroyed after the store.
    testing_support::TempHome home_;
    std::unique_ptr<Registry> store_;
};

TEST_F(SettingsTest, FirstStartTakesEveryDefaultAndMarksOnlyTheReserveStore) {
    // The load stamps the reserve list with the current time. Reading the clock before and after
    // it gives bounds that hold even if a second passes in between.
    const int32_t before = static_cast<int32_t>(std::time(nullptr));
    AppSettings settings = Load();
    const int32_t after = static_cast<int32_t>(std::time(nullptr));

    // This is the complete record in field order, so a new setting needs a row at its own place.
    // The frame values are INT_MIN, the default for a position that was not stored.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"BaseURL", "http://"},
        {"BaseFilename", "%02d.jpg"},
        {"StartNumber", "1"},
        {"EndNumber", "52"},
        {"ManualAppend", "0"},
        {"SaveDirectory", platform::DownloadDir() + "/"},
        {"ReserveFile", "Registry"},
        {"UseBeep", "1"},
        {"BeepMode", "0"},
        {"AutoLogSave", "1"},
        {"UseToolHint", "1"},
        {"SmallDialog", "0"},
        {"CommentInLog", "1"},
        {"ShellAPI", "0"},
        {"ForceOverWrite", "0"},
        {"DLThreadNum", "2"},
        {"GoReserve", "1"},
        {"FrameLeft", "-2147483648"},
        {"FrameTop", "-2147483648"},
        {"FrameRight", "-2147483648"},
        {"FrameBottom", "-2147483648"},
        {"CreateHtmlLog", "0"},
        {"CompleteReserveAction", "1"},
        {"RasAutoDial", "0"},
        {"RasDefaultEntry", ""},
        {"RasAutoHangUp", "0"},
        {"TimeoutHangup", "0"},
        {"TimeoutHangupTime", "60"},
        {"UseRasDlgDll", "1"},
        {"RasDialTimeout", "120"},
        {"BigReserveMgr", "0"},
        {"DecodeFileName", "1"},
        {"Notify", "1"},
        {"StartDelay", "1"},
        {"HtmlURL", "http://"},
        {"Check0", "1"},
        {"Check1", "0"},
        {"Check2", "0"},
        {"Check3", "0"},
        {"Check4", "0"},
        {"Check5", "0"},
        {"Ext0", ".jpg;.jpeg"},
        {"Ext1", ".zip"},
        {"Ext2", ".htm;.html;.shtml;.pl;.cgi;.asp;.dll"},
        {"Ext3", ".gif"},
        {"Ext4", ".lzh"},
        {"Ext5", ".xxx;.yyy"},
        {"Title0", "JPEGファイル"},
        {"Title1", "ZIPファイル"},
        {"Title2", "HTMLファイル"},
        {"Title3", "GIFファイル"},
        {"Title4", "LZHファイル"},
        {"Title5", "その他ファイル"},
        {"AnalyzeLevel", "2"},
        {"Link2ndLevel", "0"},
        {"IMG_TAG", "1"},
        {"RetryCount", "3"},
        {"ConnectTimeout", "300000"},
        {"ConnectRetries", "5"},
        {"ConnectBackoff", "100"},
        {"DataSendTimeout", "300000"},
        {"DataReceiveTimeout", "300000"},
        {"DisableRedirection", "1"},
        {"UseResume", "1"},
        {"RefererMode", "0"},
        {"RefererURL", ""},
        {"CookieFile", ""},
        {"MaxSpeedKB", "0"},
        {"UseNetrc", "0"},
        {"UseContentDisposition", "0"},
        {"SplitSizeMB", "0"},
    };
    EXPECT_EQ(SettingsFields(settings), expected);

    // The load creates the reserve list key and nothing else. In particular it writes no RegVer,
    // so the store still counts as unmarked until the first save.
    EXPECT_EQ(store_->SubKeys(kCU, kAppKey), std::vector<std::string>{"ReserveList"});
    EXPECT_TRUE(store_->Values(kCU, kAppKey).empty());
    const std::string reserve = AppSectionKey("ReserveList");
    EXPECT_EQ(ValueNames(*store_, reserve), (std::vector<std::string>{"SETS", "LAST UPDATE"}));
    // The fallback of -1 tells a stored 0 from a missing value; the 0 used for the stamp below
    // would fail the lower bound in the same way.
    EXPECT_EQ(store_->GetInt(kCU, reserve, "SETS", -1), 0);
    const int32_t stamp = store_->GetInt(kCU, reserve, "LAST UPDATE", 0);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    // The first save writes the marker and every key except the two read-only ones.
    ASSERT_TRUE(SaveSettings(*store_, settings, false));
    EXPECT_EQ(store_->GetInt(kCU, kAppKey, "RegVer", 0), 65536);
    const std::string section = AppSectionKey("Settings");
    // The table above has 34 fields from BaseURL to StartDelay, and leaving out ShellAPI and
    // UseRasDlgDll makes 32. A setting added to this section changes the count.
    EXPECT_EQ(store_->Values(kCU, section).size(), 32u);
    EXPECT_FALSE(store_->GetValue(kCU, section, "ShellAPI"));
    EXPECT_FALSE(store_->GetValue(kCU, section, "UseRasDlgDll"));
    // The HTML section has 23 fields, from HtmlURL to RetryCount, and Title5 is not written
    // because its text is fixed.
    EXPECT_EQ(store_->Values(kCU, AppSectionKey("HTML")).size(), 22u);
    EXPECT_FALSE(store_->GetValue(kCU, AppSectionKey("HTML"), "Title5"));
    // Five slots for base URLs and five for file names are written even though both lists are
    // empty.
    EXPECT_EQ(store_->Values(kCU, AppSectionKey("Resent Data List")).size(), 10u);
    // The stored name can differ from the field name: UseResume is kept as "HTTP/1.1 UseResume",
    // and renaming either one must not touch the other.
    EXPECT_EQ(ValueNames(*store_, AppSectionKey("HTTP")),
              (std::vector<std::string>{
                  "ConnectTimeout", "ConnectRetries", "ConnectBackoff", "DataSendTimeout",
                  "DataReceiveTimeout", "DisableRedirection", "HTTP/1.1 UseResume", "RefererMode",
                  "RefererURL", "CookieFile", "MaxSpeedKB", "UseNetrc", "UseContentDisposition"}));
    EXPECT_EQ(ValueNames(*store_, AppSectionKey("Download")),
              std::vector<std::string>{"SplitSizeMB"});
    // The start number is stored as text although it looks numeric, while the frame edges are
    // stored as integers. A load reads a value of the wrong kind as missing, so the kind is part
    // of the format.
    EXPECT_EQ(store_->GetValue(kCU, section, "StartNumber")->kind, RegValue::Kind::String);
    EXPECT_EQ(store_->GetValue(kCU, section, "FrameLeft")->dword, INT_MIN);
    // The save leaves the stamp that the first load wrote.
    EXPECT_EQ(store_->GetInt(kCU, reserve, "LAST UPDATE", 0), stamp);
}

// Each case plants raw values in an emptied store and checks the fields it names. Without a RegVer
// marker, time-outs below 300000 are raised to 300000, so 60000 and 0 both change. The comparison
// is unsigned: -1 counts as 4294967295 and is kept, like 400000. With a marker of any value, even
// 1, short time-outs stay as stored.
TEST_F(SettingsTest, LoadRules) {
    using Stored = std::variant<int32_t, std::string>;
    // An empty section name addresses the application key itself, which is where the RegVer marker
    // lives.
    struct Write {
        const char* section;
        const char* name;
        Stored value;
    };
    // Expected values are texts, as SettingsFields gives them, and fields that a case does not
    // list are not checked.
    struct Case {
        const char* what;
        std::vector<Write> stored;
        std::vector<std::pair<const char*, std::string>> expected;
    };
    // Bad values are corrected in different ways. The thread count is clamped to 1 to 3, so 7
    // becomes 3, but ForceOverWrite 9 is outside 0 to 3 and takes its default 0. A negative retry
    // count loses its sign; INT_MIN has no positive counterpart in 32 bits and becomes 2147483647.
    // Reversed frame edges are swapped, and since a missing edge counts as INT_MIN, a lone
    // FrameLeft of 500 ends up as FrameRight.
    const Case cases[] = {
        {"thread count below", {{"Settings", "DLThreadNum", 0}}, {{"DLThreadNum", "1"}}},
        {"thread count above", {{"Settings", "DLThreadNum", 7}}, {{"DLThreadNum", "3"}}},
        {"thread count signed", {{"Settings", "DLThreadNum", INT_MIN}}, {{"DLThreadNum", "1"}}},
        {"thread count of the other kind",
         {{"Settings", "DLThreadNum", std::string("3")}},
         {{"DLThreadNum", "2"}}},
        {"retry count negative", {{"HTML", "RetryCount", -4}}, {{"RetryCount", "4"}}},
        // A dial is always bounded.
        {"dial bound off", {{"Settings", "RasDialTimeout", 0}}, {{"RasDialTimeout", "120"}}},
        {"dial bound kept", {{"Settings", "RasDialTimeout", 30}}, {{"RasDialTimeout", "30"}}},
        {"retry count smallest", {{"HTML", "RetryCount", INT_MIN}}, {{"RetryCount", "2147483647"}}},
        {"old store, short time-outs",
         {{"HTTP", "ConnectTimeout", 60000}, {"HTTP", "DataSendTimeout", 0}},
         {{"ConnectTimeout", "300000"}, {"DataSendTimeout", "300000"}}},
        {"old store, time-outs above unsigned",
         {{"HTTP", "DataReceiveTimeout", -1}, {"HTTP", "ConnectTimeout", 400000}},
         {{"DataReceiveTimeout", "-1"}, {"ConnectTimeout", "400000"}}},
        {"marked store keeps time-outs",
         {{"", "RegVer", 65536}, {"HTTP", "ConnectTimeout", 60000}},
         {{"ConnectTimeout", "60000"}}},
        {"any marker keeps time-outs",
         {{"", "RegVer", 1}, {"HTTP", "DataSendTimeout", 5}},
         {{"DataSendTimeout", "5"}}},
        {"frame reversed",
         {{"Settings", "FrameLeft", 500},
          {"Settings", "FrameRight", 100},
          {"Settings", "FrameTop", 900},
          {"Settings", "FrameBottom", -20}},
         {{"FrameLeft", "100"},
          {"FrameRight", "500"},
          {"FrameTop", "-20"},
          {"FrameBottom", "900"}}},
        {"frame partly stored",
         {{"Settings", "FrameLeft", 500}},
         {{"FrameLeft", "-2147483648"}, {"FrameRight", "500"}}},
        {"fixed title", {{"HTML", "Title5", std::string("X")}}, {{"Title5", "その他ファイル"}}},
        {"resume under its own key", {{"HTTP", "HTTP/1.1 UseResume", 0}}, {{"UseResume", "0"}}},
        {"choices outside take the default",
         {{"Settings", "ForceOverWrite", 9},
          {"Settings", "BeepMode", 2},
          {"Settings", "CompleteReserveAction", -1},
          {"Settings", "TimeoutHangupTime", -3},
          {"HTML", "AnalyzeLevel", 4},
          {"HTTP", "RefererMode", 3}},
         {{"ForceOverWrite", "0"},
          {"BeepMode", "0"},
          {"CompleteReserveAction", "1"},
          {"TimeoutHangupTime", "60"},
          {"AnalyzeLevel", "2"},
          {"RefererMode", "0"}}},
        {"flags outside take the default",
         {{"Settings", "CommentInLog", 2},
          {"Settings", "ManualAppend", -1},
          {"Settings", "UseRasDlgDll", 5},
          {"HTML", "Check3", 2},
          {"HTTP", "HTTP/1.1 UseResume", 7}},
         {{"CommentInLog", "1"},
          {"ManualAppend", "0"},
          {"UseRasDlgDll", "1"},
          {"Check3", "0"},
          {"UseResume", "1"}}},
        {"ends of the ranges as stored",
         {{"Settings", "ForceOverWrite", 3},
          {"Settings", "CompleteReserveAction", 0},
          {"Settings", "TimeoutHangupTime", 0},
          {"Settings", "Notify", 0},
          {"HTML", "AnalyzeLevel", 1},
          {"HTTP", "RefererMode", 2}},
         {{"ForceOverWrite", "3"},
          {"CompleteReserveAction", "0"},
          {"TimeoutHangupTime", "0"},
          {"Notify", "0"},
          {"AnalyzeLevel", "1"},
          {"RefererMode", "2"}}},
        {"values without a range as stored",
         {{"Settings", "ShellAPI", 7},
          {"HTTP", "MaxSpeedKB", -5},
          {"HTTP", "ConnectRetries", -1},
          {"HTTP", "ConnectBackoff", 0}},
         {{"ShellAPI", "7"},
          {"MaxSpeedKB", "-5"},
          {"ConnectRetries", "-1"},
          {"ConnectBackoff", "0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the hive from its root. Otherwise a RegVer planted by one case would switch off
        // the time-out rule for the cases after it.
        ASSERT_TRUE(store_->DeleteKey(kCU, ""));
        for (const auto& w : c.stored) {
            const std::string key = AppSectionKey(w.section);
            // The type held by the variant decides the kind that is stored, which is how a case
            // can plant text where the load expects a number.
            if (auto* i = std::get_if<int32_t>(&w.value))
                ASSERT_TRUE(store_->SetInt(kCU, key, w.name, *i));
            else
                ASSERT_TRUE(store_->SetString(kCU, key, w.name, std::get<std::string>(w.value)));
        }
        auto fields = FieldMap(Load());
        for (const auto& [name, value] : c.expected) EXPECT_EQ(fields[name], value) << name;
    }
}

TEST_F(SettingsTest, RecentListsAreCompactedAndTruncated) {
    const std::string recent = AppSectionKey("Resent Data List");
    // Slot 1 is empty and slot 3 missing, and the only file name sits in slot 4. The load closes
    // such gaps and keeps the order of what remains.
    ASSERT_TRUE(store_->SetString(kCU, recent, "BaseURL 0", "http://a/"));
    ASSERT_TRUE(store_->SetString(kCU, recent, "BaseURL 1", ""));
    ASSERT_TRUE(store_->SetString(kCU, recent, "BaseURL 2", "http://c/"));
    ASSERT_TRUE(store_->SetString(kCU, recent, "BaseFilename 4", "%03d.png"));
    AppSettings settings = Load();
    EXPECT_EQ(settings.RecentBaseURLs, (std::vector<std::string>{"http://a/", "http://c/"}));
    EXPECT_EQ(settings.RecentBaseFilenames, std::vector<std::string>{"%03d.png"});

    // Two names more than there are slots: the save keeps the first five and drops "6" and "7".
    settings.RecentBaseFilenames = {"1", "2", "3", "4", "5", "6", "7"};
    ASSERT_TRUE(SaveSettings(*store_, settings, false));
    const std::vector<std::pair<std::string, std::string>> slots = {
        {"BaseURL 0", "http://a/"}, {"BaseURL 1", "http://c/"}, {"BaseURL 2", ""},
        {"BaseURL 3", ""},          {"BaseURL 4", ""},          {"BaseFilename 0", "1"},
        {"BaseFilename 4", "5"},
    };
    for (const auto& [name, value] : slots) {
        auto stored = store_->GetValue(kCU, recent, name);
        ASSERT_TRUE(stored) << name;
        EXPECT_EQ(stored->text, value) << name;
    }
    EXPECT_FALSE(store_->GetValue(kCU, recent, "BaseFilename 5"));
    EXPECT_EQ(Load().RecentBaseFilenames, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(SettingsTest, SavedRecordLoadsBackUnchanged) {
    // The values set below lie within what a load accepts; one outside would come back corrected
    // and break the comparison. Several are not ASCII, so the text encoding is covered as well.
    AppSettings settings = Load();
    settings.BaseURL = "http://例え.jp/";
    settings.SaveDirectory = "/srv/保存/";
    settings.ManualAppend = 1;
    settings.DLThreadNum = 3;
    // The first value of each pair of opposite edges is the smaller one, so the swap of reversed
    // edges does not apply.
    settings.FrameRect = {-10, 20, 800, 600};
    settings.RasDefaultEntry = "プロバイダ";
    settings.HtmlURL = "https://example.test/";
    settings.Check = {0, 1, 1, 0, 1, 1};
    settings.Ext[5] = ".7z";
    // Title 4 is the last one that can be changed. Title 5 would return to its fixed text on the
    // load, whereas Ext 5 is stored like the others.
    settings.Title[4] = "アーカイブ";
    settings.RetryCount = 9;
    settings.RecentBaseURLs = {"http://x/"};
    settings.ConnectTimeout = 1000;  // kept: the save marks the store
    settings.UseResume = 0;
    ASSERT_TRUE(SaveSettings(*store_, settings, false));
    // Comparing the ordered field lists covers the whole record, including fields that this test
    // did not change.
    EXPECT_EQ(SettingsFields(Load()), SettingsFields(settings));
}

// A store that cannot take the record (a file size limit in place of a full disk) tells the
// store's failure and keeps the record it held.
TEST_F(SettingsTest, ASaveTheStoreRefusesSaysWhyAndWritesNothing) {
    AppSettings settings = Load();
    // Puts a complete record into the store first, so that there is something for the refused save
    // to damage.
    ASSERT_TRUE(SaveSettings(*store_, settings, false));
    settings.RetryCount = 9;
    platform::Error error;
    {
        // The limit holds only inside this block and is lifted before the store is read again.
        testing_support::ScopedFileSizeLimit limit(0);
        EXPECT_FALSE(SaveSettings(*store_, settings, false, &error));
    }
    // The caller gets the failure as a store error with the system's error number and a text, not
    // just the false result.
    EXPECT_EQ(error.code, platform::ErrorCode::Store);
    EXPECT_NE(error.system, 0);
    EXPECT_FALSE(error.detail.empty());
    // The first save stored the default retry count. The load goes through the same open store, so
    // the refused 9 must not be visible there either.
    EXPECT_EQ(Load().RetryCount, AppSettings().RetryCount);
}

TEST_F(SettingsTest, ReadOnlyKeysKeepTheirHandSetValues) {
    const std::string section = AppSectionKey("Settings");
    // Planted directly in the store, since a save does not write these two keys.
    ASSERT_TRUE(store_->SetInt(kCU, section, "ShellAPI", 1));
    ASSERT_TRUE(store_->SetInt(kCU, section, "UseRasDlgDll", 0));
    AppSettings settings = Load();
    EXPECT_EQ(settings.ShellAPI, 1);
    EXPECT_EQ(settings.UseRasDlgDll, 0);
    // Both fields are flipped against the stored values, so a save that wrote them would show in
    // the checks below.
    settings.ShellAPI = 0;
    settings.UseRasDlgDll = 1;
    ASSERT_TRUE(SaveSettings(*store_, settings, false));
    EXPECT_EQ(store_->GetInt(kCU, section, "ShellAPI", -1), 1);
    EXPECT_EQ(store_->GetInt(kCU, section, "UseRasDlgDll", -1), 0);
}

TEST_F(SettingsTest, AutoRunModeWritesNothingButTheReserveMark) {
    AppSettings settings = Load();
    settings.ForceOverWrite = 3;
    settings.RasAutoDial = 1;
    // Skipping the write in this mode counts as success, so callers need not treat it as a failed
    // save.
    EXPECT_TRUE(SaveSettings(*store_, settings, true));
    // This key comes from the load at the top of the test, not from the save. The RegVer marker
    // stays absent too, so the store still counts as unmarked.
    EXPECT_EQ(store_->SubKeys(kCU, kAppKey), std::vector<std::string>{"ReserveList"});
    EXPECT_TRUE(store_->Values(kCU, kAppKey).empty());
    EXPECT_EQ(ValueNames(*store_, AppSectionKey("ReserveList")),
              (std::vector<std::string>{"SETS", "LAST UPDATE"}));
}

TEST_F(SettingsTest, AnExistingReserveMarkIsLeftAlone) {
    const std::string reserve = AppSectionKey("ReserveList");
    // The count of 4 matches no stored sets. The load goes by the presence of the mark and does
    // not correct it.
    ASSERT_TRUE(store_->SetInt(kCU, reserve, "SETS", 4));
    ASSERT_TRUE(store_->SetInt(kCU, reserve, "LAST UPDATE", 12345));
    // Called for its effect on the store; the record it returns is not needed.
    Load();
    EXPECT_EQ(store_->GetInt(kCU, reserve, "SETS", 0), 4);
    EXPECT_EQ(store_->GetInt(kCU, reserve, "LAST UPDATE", 0), 12345);
}

}  // namespace

// The preferences' copies (in, back, the number conversions, a save of an unchanged sheet)
// and the version reader with the mail address of the About box.
#include "app/preferences.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>

#include "app/version_info.h"
#include "platform/regfile.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "tests/support/test_support.h"

using app::CopyBack;
using app::CopyIn;
using app::CVersionReader;
using app::LeadingDecimal;
using app::PrefSheetValues;
using app::StringQueryPath;
using app::VersionRecord;
using settings::AppSettings;

namespace {

using FieldMap = std::map<std::string, std::string>;

// Flattens the settings to name and text, so that two of them can be compared whole and a failure
// shows the fields.
FieldMap Fields(const AppSettings& settings) {
    FieldMap map;
    for (const auto& [name, value] : settings::SettingsFields(settings)) map[name] = value;
    return map;
}

// Every copy of the sheet set to a value that differs from the defaults.
void ChangeEveryCopy(PrefSheetValues& v) {
    // The values go in by position, so their order must follow the fields of each page. Typed
    // numbers, such as the retry count "12", are text in the sheet and become integers in
    // CopyBack.
    v.extract = {"http://x.example.com/", {0, 1, 0, 1, 0, 1}, ".abc", 3, 1, 0, "12"};
    v.manual = {"http://y.example.com/p", "img%03d.png", "7", "9", 1};
    v.save = {"/srv/dl/", 2, 0};
    v.ras = {1, "モバイル", 1, 1, "90"};
    v.dl = {0, 1, 1, "3", 0, 2};
    v.etc = {0, 0, 0, 0, 1, 1};
    v.ftype.Title = {"写真", "圧縮", "ページ", "アニメ", "古い圧縮"};
    v.ftype.Ext = {".png", ".7z", ".php", ".webp", ".lha"};
}

// What ChangeEveryCopy should leave in the settings, under the names that SettingsFields gives. A
// field missing here is expected to keep its default, as with Check2 and Check4, so a new value in
// the sheet needs its line in both places.
const FieldMap kChanged = {
    {"HtmlURL", "http://x.example.com/"},
    {"Check0", "0"},
    {"Check1", "1"},
    {"Check3", "1"},
    {"Check5", "1"},
    {"Ext5", ".abc"},
    {"AnalyzeLevel", "3"},
    {"Link2ndLevel", "1"},
    {"IMG_TAG", "0"},
    {"RetryCount", "12"},
    {"BaseURL", "http://y.example.com/p"},
    {"BaseFilename", "img%03d.png"},
    {"StartNumber", "7"},
    {"EndNumber", "9"},
    {"ManualAppend", "1"},
    {"SaveDirectory", "/srv/dl/"},
    {"ForceOverWrite", "2"},
    {"UseResume", "0"},
    {"RasAutoDial", "1"},
    {"RasDefaultEntry", "モバイル"},
    {"RasAutoHangUp", "1"},
    {"TimeoutHangup", "1"},
    {"TimeoutHangupTime", "90"},
    {"UseBeep", "0"},
    {"BeepMode", "1"},
    {"SmallDialog", "1"},
    {"DLThreadNum", "3"},
    {"DisableRedirection", "0"},
    {"CompleteReserveAction", "2"},
    {"AutoLogSave", "0"},
    {"UseToolHint", "0"},
    {"CommentInLog", "0"},
    {"GoReserve", "0"},
    {"CreateHtmlLog", "1"},
    {"BigReserveMgr", "1"},
    {"Title0", "写真"},
    {"Title1", "圧縮"},
    {"Title2", "ページ"},
    {"Title3", "アニメ"},
    {"Title4", "古い圧縮"},
    {"Ext0", ".png"},
    {"Ext1", ".7z"},
    {"Ext2", ".php"},
    {"Ext3", ".webp"},
    {"Ext4", ".lha"},
};

TEST(Preferences, EveryCopyGoesBackAndNothingElseChanges) {
    for (bool ras : {true, false}) {
        const AppSettings before;
        // Starts as an exact copy, so a field that CopyBack touches by mistake shows up in the
        // comparison of the whole maps below.
        AppSettings after = before;
        PrefSheetValues values = CopyIn(before, ras, true);
        ChangeEveryCopy(values);
        CopyBack(values, after);
        FieldMap expected = Fields(before);
        for (const auto& [name, value] : kChanged) {
            // Without the dial-up page its values are neither shown nor changed.
            if (!ras && (name.starts_with("Ras") || name.starts_with("TimeoutHangup"))) continue;
            expected[name] = value;
        }
        EXPECT_EQ(Fields(after), expected) << "dial-up page " << ras;
    }
}

TEST(Preferences, CopiesShowTheStoredValues) {
    AppSettings s;
    s.RetryCount = 7;
    s.TimeoutHangupTime = 45;
    s.DLThreadNum = 3;
    s.RasDefaultEntry = "会社";
    s.Title[4] = "LHA";
    const PrefSheetValues v = CopyIn(s, true, true);
    EXPECT_EQ(v.extract.RetryCount, "7");
    EXPECT_EQ(v.ras.TimeoutHangupTime, "45");
    EXPECT_EQ(v.ras.RasDefaultEntry, "会社");
    EXPECT_EQ(v.dl.DLThreadNum, "3");
    EXPECT_EQ(v.ftype.Title[4], "LHA");
    // The extensions are split between two pages: 0 to 4 belong to the file types, 5 to the
    // extraction.
    EXPECT_EQ(v.ftype.Ext[0], s.Ext[0]);
    EXPECT_EQ(v.extract.Ext5, s.Ext[5]);
    EXPECT_TRUE(v.resume_available);
    // Without the dial-up page the copy is empty although 会社 is stored.
    EXPECT_TRUE(CopyIn(s, false, true).ras.RasDefaultEntry.empty());
}

struct RangeCase {
    int32_t stored;
    int32_t shown;
};

TEST(Preferences, LevelAndPolicyOutsideTheirRange) {
    // A stored analysis level outside 1-3 shows (and goes back) as 2; an overwrite policy
    // outside 1-3 as 0, "問い合わせる".
    const RangeCase levels[] = {{1, 1}, {3, 3}, {0, 2}, {7, 2}, {-1, 2}};
    const RangeCase policies[] = {{0, 0}, {1, 1}, {3, 3}, {4, 0}, {-2, 0}};
    for (const RangeCase& c : levels) {
        AppSettings s;
        s.AnalyzeLevel = c.stored;
        const PrefSheetValues v = CopyIn(s, false, true);
        EXPECT_EQ(v.extract.AnalyzeLevel, c.shown) << c.stored;
        CopyBack(v, s);
        EXPECT_EQ(s.AnalyzeLevel, c.shown) << c.stored;
    }
    for (const RangeCase& c : policies) {
        AppSettings s;
        s.ForceOverWrite = c.stored;
        EXPECT_EQ(CopyIn(s, false, true).save.ForceOverWrite, c.shown) << c.stored;
    }
}

TEST(Preferences, ResumeCannotBeChosenWithoutHttp11) {
    AppSettings s;
    s.UseResume = 1;
    // The last argument says whether resuming is available. With false the copy is forced to 0,
    // and CopyBack then overwrites the stored 1 with it.
    PrefSheetValues v = CopyIn(s, false, false);
    EXPECT_EQ(v.save.UseResume, 0);
    EXPECT_FALSE(v.resume_available);
    CopyBack(v, s);
    EXPECT_EQ(s.UseResume, 0);
}

// One typed text goes into three fields that are corrected differently: DLThreadNum is held to 1
// to 3, TimeoutHangupTime is raised to at least 0, and RetryCount is taken as read. So "-5" gives
// 1, 0 and -5.
struct NumberCase {
    const char* typed;
    int32_t threads;  // DLThreadNum
    int32_t minutes;  // TimeoutHangupTime
    int32_t retries;  // RetryCount, as read
};

TEST(Preferences, TypedNumbersAreReadAndCorrected) {
    const NumberCase cases[] = {
        {"0", 1, 0, 0},   {"9", 3, 9, 9},       {"2", 2, 2, 2},
        {"-5", 1, 0, -5}, {"", 1, 0, 0},        {"12abc", 3, 12, 12},
        {"abc", 1, 0, 0}, {"999", 3, 999, 999}, {"+4", 3, 4, 4},
    };
    for (const NumberCase& c : cases) {
        AppSettings s;
        // The dial-up page has to be present here, or CopyBack would leave TimeoutHangupTime
        // alone.
        PrefSheetValues v = CopyIn(s, true, true);
        v.dl.DLThreadNum = c.typed;
        v.ras.TimeoutHangupTime = c.typed;
        v.extract.RetryCount = c.typed;
        CopyBack(v, s);
        EXPECT_EQ(s.DLThreadNum, c.threads) << c.typed;
        EXPECT_EQ(s.TimeoutHangupTime, c.minutes) << c.typed;
        EXPECT_EQ(s.RetryCount, c.retries) << c.typed;
    }
}

// Reads an optional sign and the digits right behind it and stops at the first other character. A
// leading blank already ends the number, so " 8" gives 0, unlike with strtol. Leading zeros do not
// mean octal, and values beyond 32 bits stop at the limits instead of wrapping.
TEST(Preferences, LeadingDecimal) {
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {"42", 42},
        {"-17", -17},
        {"+3", 3},
        {"7 minutes", 7},
        {" 8", 0},
        {"-", 0},
        {"0012", 12},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(LeadingDecimal(text), number) << text;
}

// The store as text, for a byte-for-byte comparison.
std::string Export(const platform::Registry& store) {
    std::string text;
    platform::Error error;
    // EXPECT is used because a failing ASSERT returns without a value, which does not compile in a
    // function that returns a string.
    EXPECT_TRUE(platform::ExportRegFile(store, "", &text, &error)) << error.detail;
    return text;
}

TEST(Preferences, OkWithoutChangesLeavesTheStoreAsItWas) {
    testing_support::TempHome home;
    platform::Error error;
    auto store = platform::Registry::OpenDefault(&error);
    ASSERT_TRUE(store) << error.detail;
    // Stored values away from the defaults, every one within its range.
    {
        // These settings end with the block, so the values checked afterwards can only come from
        // the store.
        AppSettings s;
        PrefSheetValues v = CopyIn(s, true, true);
        ChangeEveryCopy(v);
        CopyBack(v, s);
        // Not among the values ChangeEveryCopy sets, so it shows that the list survives the sheet
        // as well.
        s.RecentBaseURLs = {"http://a.example.com/"};
        ASSERT_TRUE(settings::SaveSettings(*store, s, false));
    }
    AppSettings loaded;
    settings::LoadSettings(*store, loaded);
    // The snapshot is taken after one load and save, so any change those two make by themselves is
    // already in it and a later difference comes from the copies.
    ASSERT_TRUE(settings::SaveSettings(*store, loaded, false));
    const std::string before = Export(*store);
    for (bool ras : {true, false}) {
        // Both passes work on the same loaded settings. The second runs without the dial-up page,
        // so its blank values must not be written over the stored ones.
        CopyBack(CopyIn(loaded, ras, true), loaded);
        ASSERT_TRUE(settings::SaveSettings(*store, loaded, false));
        EXPECT_EQ(Export(*store), before) << "dial-up page " << ras;
    }
}

// ---------------------------------------------------------------------------------------
// The version reader

constexpr uint32_t kJapanese = 0x0411FDE9;

// Files every text under kJapanese, whatever translations are given. That lets a case list another
// translation first and have no strings for it.
VersionRecord Record(std::vector<uint32_t> translations,
                     const std::map<std::string, std::string>& values) {
    VersionRecord record;
    record.translations = std::move(translations);
    for (const auto& [name, text] : values) record.strings[StringQueryPath(kJapanese, name)] = text;
    return record;
}

struct ReaderCase {
    const char* what;
    std::optional<VersionRecord> record;
    bool opens;
    const char* name;  // nullptr: the query fails
    const char* version;
    const char* notice;
};

// Open needs a record with at least one translation, and the queries then look only under the
// first one. With 0x040904B0 in front, Open succeeds but all three queries fail, though the texts
// exist under the second.
TEST(VersionReader, AnswersTheQueriesOfTheFirstTranslation) {
    const std::map<std::string, std::string> all = {
        {"ProductName", "ラクダ"}, {"ProductVersion", "1.06.4"}, {"LegalCopyright", "(C) 作者"}};
    const ReaderCase cases[] = {
        {"complete", Record({kJapanese}, all), true, "ラクダ", "1.06.4", "(C) 作者"},
        {"no rights notice",
         Record({kJapanese}, {{"ProductName", "ラクダ"}, {"ProductVersion", "1.06.4"}}), true,
         "ラクダ", "1.06.4", nullptr},
        {"no version",
         Record({kJapanese}, {{"ProductName", "ラクダ"}, {"LegalCopyright", "(C) 作者"}}), true,
         "ラクダ", nullptr, "(C) 作者"},
        {"strings of the second translation only", Record({0x040904B0, kJapanese}, all), true,
         nullptr, nullptr, nullptr},
        {"no translation", Record({}, all), false, nullptr, nullptr, nullptr},
        {"no record", std::nullopt, false, nullptr, nullptr, nullptr},
    };
    for (const ReaderCase& c : cases) {
        CVersionReader reader;
        EXPECT_EQ(reader.Open(c.record ? &*c.record : nullptr), c.opens) << c.what;
        auto expect = [&](bool (CVersionReader::*query)(std::string*) const, const char* text) {
            // The preset text shows that a failed query leaves its output as it was.
            std::string answer = "untouched";
            EXPECT_EQ((reader.*query)(&answer), text != nullptr) << c.what;
            EXPECT_EQ(answer, text ? text : "untouched") << c.what;
        };
        // The queries also run after a failed Open and must then fail too.
        expect(&CVersionReader::ProductName, c.name);
        expect(&CVersionReader::ProductVersion, c.version);
        expect(&CVersionReader::LegalCopyright, c.notice);
    }
}

TEST(VersionReader, ProgramRecord) {
    // The number is written as eight lower-case hex digits, with the leading zero kept.
    EXPECT_EQ(StringQueryPath(kJapanese, "ProductName"), "\\StringFileInfo\\0411fde9\\ProductName");
    const VersionRecord& record = app::ProgramVersionRecord();
    ASSERT_EQ(record.translations.size(), 1u);
    EXPECT_EQ(record.translations[0], kJapanese);
    CVersionReader reader;
    ASSERT_TRUE(reader.Open(&record));
    std::string name, version, notice;
    EXPECT_TRUE(reader.ProductName(&name));
    EXPECT_EQ(name, "ラクダ");
    EXPECT_TRUE(reader.ProductVersion(&version));
    EXPECT_EQ(version, "1.06.4");
    EXPECT_TRUE(reader.LegalCopyright(&notice));
    EXPECT_FALSE(notice.empty());
}

// The first part goes into the upper 16 bits and the second into the lower ones; the third is
// dropped but has to be there, so "1.6" gives 0. The parts are decimal: "06" is 6 and "10" is
// 0x0A. 70000 is 0x11170 and loses its top digit, which leaves 0x1170.
TEST(VersionReader, ProductVersionNumber) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"1.06.4", 0x00010006},
        {"2.10.0", 0x0002000A},
        {"70000.1.0", 0x11700001},
        {"1.6", 0},
        {"abc", 0},
    };
    for (const auto& [text, number] : cases) {
        const VersionRecord record = Record({kJapanese}, {{"ProductVersion", text}});
        EXPECT_EQ(app::ProductVersionNumber(&record), number) << text;
    }
    const VersionRecord no_version = Record({kJapanese}, {{"ProductName", "ラクダ"}});
    EXPECT_EQ(app::ProductVersionNumber(&no_version), 0u);
    EXPECT_EQ(app::ProductVersionNumber(nullptr), 0u);
    EXPECT_EQ(app::ProductVersionNumber(&app::ProgramVersionRecord()), 0x00010006u);
}

// The subject is encoded byte by byte from UTF-8, so に becomes %E3%81%AB. The characters &, = and
// ? are encoded too, or a mail program could read "a&b=c?" as more than one field. An empty
// subject drops "?subject=" altogether.
TEST(VersionReader, MailAddressWithEncodedSubject) {
    EXPECT_EQ(app::MailSubject("Rakuda", "1.06.4"), "Rakuda v1.06.4について");
    EXPECT_EQ(app::MailSubject("Rakuda", ""), "Rakuda vについて");
    EXPECT_EQ(app::MailToUrl("author@example.com", "Rakuda v1.06.4について"),
              "mailto:author@example.com?subject=Rakuda%20v1.06.4"
              "%E3%81%AB%E3%81%A4%E3%81%84%E3%81%A6");
    EXPECT_EQ(app::MailToUrl("author@example.com", "a&b=c?"),
              "mailto:author@example.com?subject=a%26b%3Dc%3F");
    EXPECT_EQ(app::MailToUrl("author@example.com", ""), "mailto:author@example.com");
}

}  // namespace

#include "platform/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>

namespace {

struct SjisCase {
    const char* what;
    std::string sjis;
    std::string utf8;
};

// Characters that convert both ways unchanged: kana, kanji, half-width katakana, the NEC
// special row and the IBM extensions of code page 932.
class SjisRoundTrip : public testing::TestWithParam<SjisCase> {};

TEST_P(SjisRoundTrip, ConvertsBothWays) {
    const SjisCase& c = GetParam();
    EXPECT_EQ(platform::SjisToUtf8(c.sjis), c.utf8);
    EXPECT_EQ(platform::Utf8ToSjis(c.utf8), c.sjis);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SjisRoundTrip,
    testing::Values(SjisCase{"ascii", "abc/\\~", "abc/\\~"},
                    SjisCase{"hiragana and kanji", "\x82\xa0\x8a\xbf\x8e\x9a", "あ漢字"},
                    SjisCase{"half-width katakana", "\xb1\xb2\xb3\xde", "ｱｲｳﾞ"},
                    SjisCase{"NEC special row", "\x87\x40\x87\x8a", "①㈱"},
                    SjisCase{"IBM extension", "\xfa\x40\xfa\x5c", "ⅰ纊"},
                    SjisCase{"IBM extensions in names", "\xfb\xfc\x8e\x52\xfa\xb1", "髙山﨑"},
                    SjisCase{"wave dash as Windows maps it", "\x81\x60", "～"},
                    SjisCase{"empty", "", ""}),
    [](const auto& p) {
        std::string name;
        for (char ch : std::string(p.param.what)) name += isalnum(ch) ? ch : '_';
        return name;
    });

TEST(Encoding, NecSelectedIbmExtensionComesBackInIbmForm) {
    // 0xED40 and 0xFA5C are the same character; Windows writes the IBM form.
    EXPECT_EQ(platform::SjisToUtf8("\xed\x40"), "纊");
    EXPECT_EQ(platform::Utf8ToSjis("纊"), "\xfa\x5c");
}

TEST(Encoding, BadShiftJisBytesBecomeReplacementCharacters) {
    EXPECT_EQ(platform::SjisToUtf8("a\x81"), "a\xEF\xBF\xBD");       // cut lead byte
    EXPECT_EQ(platform::SjisToUtf8("\x81\x20z"), "\xEF\xBF\xBD z");  // bad trail kept
    EXPECT_EQ(platform::SjisToUtf8("\xff"
                                   "b"),
              "\xEF\xBF\xBD"
              "b");
}

// iconv itself, a bad byte replaced and the next one read again on its own: what the
// conversion by table must equal.
std::string IconvSjisToUtf8(const std::string& sjis) {
    static const iconv_t cd = iconv_open("UTF-8", "CP932");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char* src = const_cast<char*>(sjis.data());
    size_t left = sjis.size();
    while (left > 0) {
        char buffer[256];
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";
            ++src;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

TEST(Encoding, ShiftJisConvertsAsIconvDoes) {
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(platform::SjisToUtf8(pair), IconvSjisToUtf8(pair)) << lead << " " << trail;
        }
    }
    // Runs of lead, trail, kana and ASCII bytes, where a bad pair shifts what follows.
    const char kBytes[] = {'\x81', '\x82', '\x9F', '\xE0', '\xEF', '\xFC', '\x40', '\x7F',
                           '\x80', '\xA0', '\xB6', '\xDE', '\xFD', '\xFF', 'a',    '<'};
    std::mt19937 random(20261221);
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 12 + 1, ' ');
        for (char& c : text) c = kBytes[random() % sizeof kBytes];
        ASSERT_EQ(platform::SjisToUtf8(text), IconvSjisToUtf8(text));
        std::string strict;
        EXPECT_EQ(platform::StrictSjisToUtf8(text, &strict),
                  IconvSjisToUtf8(text).find("\xEF\xBF\xBD") == std::string::npos);
    }
}

TEST(Encoding, UnconvertibleUtf8BecomesQuestionMark) {
    EXPECT_EQ(platform::Utf8ToSjis("a\xF0\x9F\x98\x80"
                                   "b"),
              "a?b");  // emoji: no CP932 form
    EXPECT_EQ(platform::Utf8ToSjis("a\xC3"
                                   "b"),
              "a?b");  // not UTF-8
    EXPECT_EQ(platform::Utf8ToSjis("é"), "?");
}

TEST(Encoding, Utf8Validity) {
    struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"日本語ｱ", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xF0\x80\x80\xAF", false},  // overlong, four bytes
        {"\xED\xA0\x80", false},      // surrogate D800
        {"\xE3\x81", false},          // cut short
        {"\x80", false},              // lone continuation
        {"\x82\xa0", false},          // Shift_JIS
        {"\xF5\x80\x80\x80", false},
        // Past a run of eight ASCII bytes, and in the quick three-byte range.
        {"<a href>日本語", true},
        {"<a href>\xE3\x81", false},
        {"<a href>x\xE3\x28\x81", false},
        {"日本\xEC\x80\x41", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

// A large page is checked in parts on several cores: a fault at any part's edge is still
// found, and a sequence that straddles an edge is still whole. Each fault is framed by
// ASCII, so it breaks the text wherever it lands.
TEST(Encoding, LargeUtf8IsCheckedAcrossPartEdges) {
    std::string page;
    while (page.size() < (size_t{33} << 20)) page += "<p>日本語の文ですｶﾞ</p>\r\n\xF0\x9F\x98\x80";
    ASSERT_TRUE(platform::IsValidUtf8(page));
    const std::string_view faults[] = {
        "A\x80"
        "A",
        "A\xE6\x97"
        "A",
        "A\xC0\xAF"
        "A",
        "A\xED\xA0\x80"
        "A"};
    for (size_t parts : {2, 3, 4}) {
        for (size_t edge = 1; edge < parts; ++edge) {
            for (size_t offset : {0, 2, 4}) {
                const size_t at = page.size() / parts * edge - 2 + offset;
                for (std::string_view fault : faults) {
                    page.insert(at, fault);
                    EXPECT_FALSE(platform::IsValidUtf8(page)) << parts << " " << offset;
                    page.erase(at, fault.size());
                }
            }
        }
    }
    EXPECT_TRUE(platform::IsValidUtf8(page));
}

TEST(Encoding, Utf16LittleEndian) {
    struct {
        std::string utf16;
        bool ok;
        std::string utf8;
    } cases[] = {
        {std::string("A\0\x42\x30", 4), true, "Aあ"},
        {std::string("\x3d\xd8\x00\xde", 4), true, "\xF0\x9F\x98\x80"},  // surrogate pair
        {std::string("A", 1), false, ""},                                // odd length
        {std::string("\x3d\xd8", 2), false, ""},                         // lone high surrogate
        {std::string("\x00\xde"
                     "A\0",
                     4),
         false, ""},  // lone low surrogate
        {std::string("\x3d\xd8"
                     "A\0",
                     4),
         false, ""},
    };
    for (const auto& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(platform::Utf16LeToUtf8(c.utf16, &out), c.ok);
        EXPECT_EQ(out, c.ok ? c.utf8 : "untouched");
    }
}

TEST(Encoding, GuessingTakesUtf8ElseShiftJis) {
    EXPECT_EQ(platform::ToUtf8Guessing("日本"), "日本");
    EXPECT_EQ(platform::ToUtf8Guessing("\xEF\xBB\xBF日本"), "日本");
    EXPECT_EQ(platform::ToUtf8Guessing("\x93\xfa\x96\x7b"), "日本");
    EXPECT_EQ(platform::ToUtf8Guessing("\xb1\xb2"), "ｱｲ");
}

}  // namespace

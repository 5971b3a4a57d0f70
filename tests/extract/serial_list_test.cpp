// Serial-number lists: the pattern check, the formatting, the range, preview and histories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/serial_list.h"

namespace {

// Message 3017, the one answer to every pattern that is not one integer conversion.
const std::string kRefused = "ベースファイル名に書式指定子がありません";

// An escaped percent sign is not a conversion, so 100%%_%x still holds just one and turns 255 into
// 100%_ff. Flags, width and precision work as in printf: %5.3d makes 004 of 4, then pads it with
// two spaces to five characters.
TEST(SerialPattern, AcceptsOneIntegerConversion) {
    struct Case {
        const char* pattern;
        int number;
        const char* name;
    } cases[] = {
        {"%02d.jpg", 7, "07.jpg"},
        {"%03d.jpg", 7, "007.jpg"},
        {"img%d.gif", 123, "img123.gif"},
        {"%i", 5, "5"},
        {"%u-%%.png", 9, "9-%.png"},
        {"100%%_%x", 255, "100%_ff"},
        {"%X", 255, "FF"},
        {"%#o", 8, "010"},
        {"%#x", 26, "0x1a"},
        {"%-4d|", 3, "3   |"},
        {"%+d", 3, "+3"},
        {"% d", 3, " 3"},
        {"%.3d", 4, "004"},
        {"%5.3d", 4, "  004"},
        {"%99d", 1, nullptr},
    };
    for (const Case& c : cases) {
        extract::SerialPattern pattern;
        platform::Error error;
        ASSERT_TRUE(pattern.Parse(c.pattern, &error)) << c.pattern << ": " << error.detail;
        if (c.name) {
            EXPECT_EQ(pattern.Format(c.number), c.name) << c.pattern;
        } else {
            // The width counts the digit too: 98 spaces and the 1 make the 99 characters of %99d.
            EXPECT_EQ(pattern.Format(c.number), std::string(98, ' ') + "1");
        }
    }
}

// The rows cover no conversion, two conversions, star arguments, length modifiers, positions,
// types that are no integer, unfinished conversions and %#d. Width and precision stop at two
// digits: %99d parses in the test above, while %100d and %.100d are refused.
TEST(SerialPattern, RefusesEverythingElseWithTheSameMessage) {
    const char* patterns[] = {
        "01.jpg", "",       "100%%.jpg", "%s.jpg", "%n",   "%p",   "%d%d",
        "%d_%s",  "%*d",    "%.*d",      "%ld",    "%lld", "%hhd", "%1$d",
        "%100d",  "%.100d", "%f",        "%",      "a%",   "%#d",  "%08",
    };
    for (const char* text : patterns) {
        extract::SerialPattern pattern;
        platform::Error error;
        EXPECT_FALSE(pattern.Parse(text, &error)) << text;
        EXPECT_EQ(error.detail, kRefused) << text;
    }
}

TEST(SerialList, BuildsOneUrlPerNumber) {
    std::vector<std::string> urls;
    platform::Error error;
    ASSERT_TRUE(extract::BuildSerialList("http://host/pics", "%02d.jpg", 1, 3, &urls, &error));
    EXPECT_EQ(urls, (std::vector<std::string>{"http://host/pics/01.jpg", "http://host/pics/02.jpg",
                                              "http://host/pics/03.jpg"}));
    // The vector still holds the three URLs from above; getting back a single one shows that a
    // call replaces the old contents.
    ASSERT_TRUE(extract::BuildSerialList("http://host/", "%02d.jpg", 7, 7, &urls, &error));
    EXPECT_EQ(urls, (std::vector<std::string>{"http://host/07.jpg"}));
}

// The first two calls carry two faults each, so the message shows which check ran first: %s with 5
// to 4 reports the range when building, x.jpg with 5 to 4 reports the pattern in the preview.
TEST(SerialList, RangeIsTestedBeforePatternOnOkAndAfterInPreview) {
    std::vector<std::string> urls;
    std::string text;
    platform::Error error;
    EXPECT_FALSE(extract::BuildSerialList("http://h/", "%s", 5, 4, &urls, &error));
    EXPECT_EQ(error.detail, extract::kRangeMessage);
    EXPECT_FALSE(extract::SerialPreviewText("http://h/", "x.jpg", 5, 4, &text, &error));
    EXPECT_EQ(error.detail, extract::kNoConversionMessage);
    EXPECT_FALSE(extract::SerialPreviewText("http://h/", "%d", 5, 4, &text, &error));
    EXPECT_EQ(error.detail, extract::kRangeMessage);
}

TEST(SerialList, PreviewText) {
    std::string text;
    platform::Error error;
    ASSERT_TRUE(extract::SerialPreviewText("http://h/p", "%02d.jpg", 1, 52, &text, &error));
    const std::string dashes = std::string(62, '-') + "\r\n";
    EXPECT_EQ(text.substr(0, text.find("http")), "ダウンロード予定ファイルの一覧\r\n" + dashes);
    EXPECT_NE(text.find("\r\nhttp://h/p/01.jpg\r\nhttp://h/p/02.jpg\r\n"), std::string::npos);
    const std::string tail = "http://h/p/52.jpg\r\n" + dashes + "合計： 52ファイルの予定です\r\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(SerialList, NumberTexts) {
    EXPECT_EQ(extract::SerialNumber(""), 0);
    // Leading zeros do not mean octal; read that way, 0052 would be 42.
    EXPECT_EQ(extract::SerialNumber("0052"), 52);
    EXPECT_EQ(extract::SerialNumber("9999"), 9999);
}

TEST(SerialList, RecentHistory) {
    std::vector<std::string> history = {"a", "b", "c"};
    extract::PromoteRecent(history, "c");
    EXPECT_EQ(history, (std::vector<std::string>{"c", "a", "b"}));
    extract::PromoteRecent(history, "B");  // exact comparison: a new entry
    EXPECT_EQ(history, (std::vector<std::string>{"B", "c", "a", "b"}));
    extract::PromoteRecent(history, "B");
    EXPECT_EQ(history, (std::vector<std::string>{"B", "c", "a", "b"}));
}

TEST(SerialList, DroppedUrl) {
    extract::DroppedUrl d = extract::SplitDroppedUrl("http://host/a/img023.jpg");
    EXPECT_EQ(d.base_url, "http://host/a/");
    ASSERT_TRUE(d.has_file_name);
    EXPECT_EQ(d.file_name, "img023.jpg");
    // digits_start and digits_length count within file_name, not within the URL: 3 and 3 for
    // img023.jpg.
    EXPECT_EQ(d.file_name.substr(d.digits_start, d.digits_length), "023");
    d = extract::SplitDroppedUrl("http://host/");
    EXPECT_EQ(d.base_url, "http://host/");
    EXPECT_FALSE(d.has_file_name);
    // A name without digits is still a file name; a length of zero says that it holds no number.
    d = extract::SplitDroppedUrl("http://host/a/photo.jpg");
    EXPECT_EQ(d.file_name, "photo.jpg");
    EXPECT_EQ(d.digits_length, 0u);
}

}  // namespace

// rakuda-cli serial and extract, run as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::RunCli;
using testing_support::WriteFile;

// The range crosses from one digit to two, so %03d has to pad both 9 and 10 to three places: 009,
// 010, 011. The folder is given without a trailing slash, and the output must hold one between it
// and the file name.
TEST(SerialCli, PrintsOneUrlALine) {
    const auto result = RunCli({"serial", "http://host/pics", "img%03d.jpg", "9", "11"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "http://host/pics/img009.jpg\nhttp://host/pics/img010.jpg\nhttp://host/pics/img011.jpg\n");
}

// Exit code 1 means the arguments were understood but the pattern or range is refused; 2 means the
// command line itself is wrong. "%s%n.jpg" and "%s.jpg" must be refused just like "photo.jpg",
// which has no specifier at all. "-1" is taken for an option, not a negative start number.
TEST(SerialCli, RefusalsAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {{"serial", "http://h/", "%s%n.jpg", "1", "2"},
         1,
         "rakuda-cli: ベースファイル名に書式指定子がありません\n"},
        {{"serial", "http://h/", "%s.jpg", "1", "2"},
         1,
         "rakuda-cli: ベースファイル名に書式指定子がありません\n"},
        {{"serial", "http://h/", "photo.jpg", "1", "2"},
         1,
         "rakuda-cli: ベースファイル名に書式指定子がありません\n"},
        {{"serial", "http://h/", "%d.jpg", "5", "4"},
         1,
         "rakuda-cli: オプション値の開始番号が終了番号より大きな値は指定できません\n"},
        {{"serial", "http://h/", "%d.jpg", "1"}, 2, "引数が正しくありません"},
        {{"serial", "http://h/", "%d.jpg", "-1", "4"}, 2, "不明なオプションです: -1"},
        {{"serial", "http://h/", "%d.jpg", "1", "10000"}, 2, "引数が正しくありません"},
    };
    for (const Case& c : cases) {
        const auto result = RunCli(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args[2];
        // A refused run must leave standard output empty, so that no message is read as a URL by
        // whatever takes the list.
        EXPECT_TRUE(result.out.empty());
        // The pattern and range messages are the dialog's, whole and alone.
        if (c.exit_code == 1) {
            EXPECT_EQ(result.err, c.message) << c.args[2];
        } else {
            // Usage errors are only searched for the message, so other text may stand around it.
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        }
    }
}

// GoogleTest builds a new fixture for each test, so the pages are written afresh and a test may
// add its own files to the site folder.
class ExtractCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The links use double, single and no quotes around the address, and each has a different
        // extension, so that every --types choice changes the result.
        WriteFile(site.path() / "index.html",
                  "<html><head><title>目次</title></head><body>\n"
                  "<a href=\"photos/01.jpg\">一枚目の写真</a>\n"
                  "<a href='next.html'>次のページ</a><img src=\"logo.gif\" alt=\"ロゴ\">\n"
                  "<a href=archive.zip>書庫</a></body></html>");
        // PHOTOS/01.JPG repeats a link of index.html in other letter cases; a two-level run must
        // add only 02.jpg from here.
        WriteFile(site.path() / "next.html",
                  "<a href=photos/02.jpg>二枚目</a><a href=PHOTOS/01.JPG>同じ写真</a>");
        WriteFile(site.path() / "frames.html",
                  "<frameset rows=\"20%,*\"><frame src=\"index.html\"><frame src=\"next.html\">"
                  "</frameset>");
        // The second tag never gets its ">", which makes the whole page an error even though the
        // first link is complete.
        WriteFile(site.path() / "broken.html", "<a href=x.jpg>x</a><a href=y.jpg");
    }
    std::string Page(const char* name) const { return (site.path() / name).string(); }
    // The named file need not exist: the pictures and the archive are never written, yet their
    // URLs are expected in the lists.
    std::string Url(const char* name) const { return "file://" + Page(name); }

    testing_support::TempHome home;
    testing_support::TempDir site;
};

// With no options only the .jpg is listed. "--types 3 --no-img" leaves nothing, which is still a
// success with exit code 0. ".zip" given to --other is listed although type 1 is not chosen. With
// --two-level, next.html is followed for its links but not listed itself.
TEST_F(ExtractCli, StoredSettingsAndOptions) {
    struct Case {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{}, "1\t" + Url("photos/01.jpg") + "\t一枚目の写真\n"},
        {{"--types", "0,1,3"},
         "1\t" + Url("photos/01.jpg") + "\t一枚目の写真\n1\t" + Url("logo.gif") + "\tロゴ\n1\t" +
             Url("archive.zip") + "\t書庫\n"},
        {{"--types", "3", "--no-img"}, ""},
        {{"--types", "2", "--other", ".zip"},
         "1\t" + Url("next.html") + "\t次のページ\n1\t" + Url("archive.zip") + "\t書庫\n"},
        {{"--level", "1", "--types", "2"}, "1\t" + Url("next.html") + "\t次のページ\n"},
        {{"--two-level"},
         "1\t" + Url("photos/01.jpg") + "\t一枚目の写真\n1\t" + Url("photos/02.jpg") +
             "\t二枚目\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"extract"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Page("index.html"));
        const auto result = RunCli(args);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, c.out) << testing::PrintToString(c.options);
    }
}

// Check0, Check1 and Check3 act as the numbers 0, 1 and 3 of --types. An option beats the stored
// value: --img lists the logo despite IMG_TAG 0, and --one-level stops at the first page despite
// Link2ndLevel 1.
TEST_F(ExtractCli, OptionsNotGivenTakeTheStoredSettings) {
    struct Case {
        std::vector<std::pair<const char*, int>> stored;  // DWORD values of section "HTML"
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{{"Check0", 0}, {"Check3", 1}}, {}, "1\t" + Url("logo.gif") + "\tロゴ\n"},
        {{{"Check0", 0}, {"Check3", 1}, {"IMG_TAG", 0}}, {}, ""},
        {{{"Check0", 0}, {"Check3", 1}, {"IMG_TAG", 0}},
         {"--img"},
         "1\t" + Url("logo.gif") + "\tロゴ\n"},
        {{{"Link2ndLevel", 1}},
         {},
         "1\t" + Url("photos/01.jpg") + "\t一枚目の写真\n1\t" + Url("photos/02.jpg") +
             "\t二枚目\n"},
        {{{"Link2ndLevel", 1}}, {"--one-level"}, "1\t" + Url("photos/01.jpg") + "\t一枚目の写真\n"},
        {{{"Check0", 0}, {"Check1", 1}}, {}, "1\t" + Url("archive.zip") + "\t書庫\n"},
    };
    for (const Case& c : cases) {
        // Each row needs its own home, or values of earlier rows would leak in: the Link2ndLevel
        // row expects .jpg links, which a leftover Check0 of 0 would hide.
        testing_support::TempHome case_home;
        {
            auto store = platform::Registry::OpenDefault(nullptr);
            // ASSERT leaves the test at once, so a store that failed to open is not dereferenced
            // below.
            ASSERT_TRUE(store);
            for (const auto& [name, value] : c.stored) {
                ASSERT_TRUE(store->SetInt(platform::Hive::CurrentUser,
                                          "Software\\Kaze\\Rakuda\\HTML", name, value));
            }
        }
        std::vector<std::string> args = {"extract"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Page("index.html"));
        const auto result = RunCli(args);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, c.out)
            << testing::PrintToString(c.stored) << " " << testing::PrintToString(c.options);
    }
}

// Output is expected in UTF-8 whatever the page's encoding. In the EUC-JP page the three bytes 8F
// B0 A1 must become a single 〓, with the characters on both sides intact.
TEST_F(ExtractCli, NotesKeepCharactersBeyondJisX0208) {
    struct {
        const char* page;
        std::string bytes, note;
    } const cases[] = {
        // Shift_JIS with CP932's IBM extensions and a NEC-selected one (0xED40).
        {"ibm.html", "<a href=a.jpg>\xfb\xfc \x8e\x52\xfa\xb1\xed\x40</a>", "髙 山﨑纊"},
        // EUC-JP with a JIS X 0212 character, which Shift_JIS lacks.
        {"x0212.html", "<a href=a.jpg>\xc1\xb0\x8f\xb0\xa1\xb8\xe5</a>\n", "前〓後"},
    };
    for (const auto& c : cases) {
        WriteFile(site.path() / c.page, c.bytes);
        const auto result = RunCli({"extract", Page(c.page)});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, "1\t" + Url("a.jpg") + "\t" + c.note + "\n") << c.page;
    }
}

// A gallery of thousands of pictures, each again now and then in capitals: every URL once,
// in page order, with its note, over several blocks of output and of the page, whether the
// page is read as it lies (UTF-8) or converted (Shift_JIS, LF line ends).
TEST_F(ExtractCli, DenseGalleryPrintsEachUrlOnceInPageOrder) {
    struct {
        const char* page;
        std::string photo, text;  // "写真" and "説明" in the page's encoding
    } const cases[] = {
        {"gallery-utf8.html", "写真", "説明"},
        {"gallery-sjis.html", "\x8e\xca\x90\x5e", "\x90\xe0\x96\xbe"},
    };
    for (const auto& c : cases) {
        std::string html = "<html><body><table>\n", expected;
        for (int i = 0; i < 30000; ++i) {
            const std::string n = std::to_string(i);
            html += "<tr><td><a href=\"p" + n + ".jpg\"><img src=\"t/" + n + ".JPG\" alt=\"" +
                    c.photo + n + "\" width=120></a>" + c.text + "</td>";
            // The link's note is empty because its anchor holds only a picture; the picture takes
            // its note from alt. The text after the closing tag belongs to neither.
            expected +=
                "1\t" + Url("p") + n + ".jpg\t\n1\t" + Url("t/") + n + ".JPG\t写真" + n + "\n";
            // Every seventh row repeats an earlier link in capitals: row 6 adds P3.JPG, already
            // listed as p3.jpg in row 3. Since i / 2 is below i here, the lower-case form comes
            // first and nothing is added to the expected output.
            if (i % 7 == 6) html += "<td><a href=P" + std::to_string(i / 2) + ".JPG>" + c.text;
            html += "</td></tr>\n";
        }
        html += "</table></body></html>\n";
        WriteFile(site.path() / c.page, html);
        const auto result = RunCli({"extract", Page(c.page)});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        // A plain comparison keeps a failure from printing megabytes of text; only the size is
        // shown.
        EXPECT_TRUE(result.out == expected) << c.page << ": " << result.out.size() << " bytes";
    }
}

// Frame sources are printed as bare URLs, without the number and note columns, and the run still
// succeeds; the remark about the frameset goes to standard error, apart from the list.
TEST_F(ExtractCli, FramesetListsItsSources) {
    const auto result = RunCli({"extract", Page("frames.html")});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, Url("index.html") + "\n" + Url("next.html") + "\n");
    EXPECT_NE(result.err.find("フレームセット"), std::string::npos);
}

// Code 1 stands for a page that cannot be fetched or parsed, 2 for a bad command line. The values
// sit just past the limits: level 4 after 3, retry 100 after 99. In "0,6" one bad number refuses
// the whole option, though 0 is valid.
TEST_F(ExtractCli, Failures) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {{"extract", Page("missing.html")}, 1, "No such file or directory"},
        {{"extract", Page("broken.html")}, 1, "文法的に誤りがあり"},
        {{"extract", "ftp://127.0.0.1/x.html"}, 1, "指定されたURLはHTTPサービスではありません"},
        {{"extract", "--level", "4", Page("index.html")}, 2, "--level には 1, 2, 3 のどれか"},
        {{"extract", "--types", "0,6", Page("index.html")}, 2, "--types には 0〜5 の番号を"},
        {{"extract", "--retry", "100", Page("index.html")}, 2, "--retry には 0〜99 の数が"},
        {{"extract"}, 2, "引数が正しくありません"},
    };
    for (const Case& c : cases) {
        const auto result = RunCli(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args.back();
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace

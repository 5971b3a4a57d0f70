/*
 * Pins down the download log byte by byte, in its plain text and its HTML flavour, and the way it
 * is written to disk. The Append functions each add one piece to a string, BuildHeader and
 * StartSection fill the run's header and a worker's section, and WholeLog joins header, sections
 * and footer. Text that comes from outside, such as URLs, comments and folder names, is followed
 * through control-character escaping and, for HTML, markup escaping. The last tests write real
 * files into temporary folders and check numbering, contents and error codes.
 */
#include "engine/download_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/download_info.h"
#include "engine/download_run.h"
#include "engine/text_format.h"
#include "tests/support/test_support.h"

using engine::CDownloadInfo;
using engine::CDownloadRun;

namespace {

namespace fs = std::filesystem;
using namespace engine::dllog;

constexpr int64_t kTime = 1700000000;  // 2023/11/14 22:13:20 UTC

// Log lines print local time, so the zone is fixed to UTC to make the expected dates hold on any
// machine. The member tz_ is built before the constructor body, so tzset already reads the new
// value.
class DownloadLog : public ::testing::Test {
protected:
    DownloadLog() : tz_("TZ", "UTC") { tzset(); }
    testing_support::ScopedEnv tz_;
};

// One log piece with its expected output in both flavours; the bool given to write selects HTML
// when true.
struct PieceCase {
    const char* name;
    std::function<void(std::string*, bool)> write;
    const char* text;
    const char* html;
};

TEST_F(DownloadLog, PiecesInBothFlavours) {
    ResultCells plain{"b.zip", 2049, 2049, false, 0, kNoNote, 12.5};
    // The sizes need more than 32 bits, and the start offset plus the received bytes gives the
    // total: 4999999000 + 1000 = 5000000000. Numbers are padded to eight places, so 1000 gets four
    // leading spaces while the ten-digit total simply runs wider. The speed 1.234 is cut to two
    // decimals, and the note shows up in the HTML cell but not in the text line.
    ResultCells resumed{"b.zip", 1000, 5000000000, true, 4999999000, kNoteContentMismatch, 1.234};
    ResultCells noted{"b.zip", 7, 7, false, 0, kNoteServerUnsupported, 0};
    const PieceCase cases[] = {
        {"row start", [](auto* s, bool h) { AppendRowStart(s, h, "http://h/a/b.zip"); },
         "http://h/a/b.zip -> ",
         "<tr bgcolor=white><td><a href=\"http://h/a/b.zip\">http://h/a/b.zip</a></td>"},
        {"message cell", [](auto* s, bool h) { AppendMessageCell(s, h, "エラー CODE=404"); },
         "エラー CODE=404", "<td colspan=3>エラー CODE=404</td>"},
        {"pattern cell",
         [](auto* s, bool h) {
             // Both %s markers have to disappear from the output in either flavour, leaving just
             // the sentence between them.
             AppendPatternCell(s, h, "%s同名ファイルがあるためスキップしました%s");
         },
         "同名ファイルがあるためスキップしました",
         "<td colspan=3>同名ファイルがあるためスキップしました</td>"},
        {"row end", [](auto* s, bool h) { AppendRowEnd(s, h); }, "\r\n", "</tr>\r\n"},
        {"retry continuation", [](auto* s, bool h) { AppendRetryContinuation(s, h, "http://h/x"); },
         "\r\nhttp://h/x -> ",
         "</tr>\r\n<tr bgcolor=white><td><a href=\"http://h/x\">http://h/x</a></td>"},
        {"no resume needed", [](auto* s, bool h) { AppendNoResumeNeeded(s, h, "b.zip"); },
         "リジューム不要と判断しました",
         "<td><a href=\"b.zip\">b.zip</a></td><td colspan=2>リジューム不要と判断しました</td>"},
        {"result cells", [&](auto* s, bool h) { AppendResultCells(s, h, plain); },
         "b.zip:     2049/    2049[bytes]     12.50[KB/sec]",
         "<td><a href=\"b.zip\">b.zip</a></td><td align=right>    2049/    2049</td>"
         "<td align=right>  12.50</td>"},
        {"resumed over 4 GiB", [&](auto* s, bool h) { AppendResultCells(s, h, resumed); },
         "b.zip:     1000/5000000000[bytes] (Use RESUME start 4999999000)     1.23[KB/sec]",
         "<td>(リジューム不可 内容不一致)<br><a href=\"b.zip\">b.zip</a></td>"
         "<td align=right>    1000/5000000000 (Use RESUME start 4999999000)</td>"
         "<td align=right>   1.23</td>"},
        {"note 1", [&](auto* s, bool h) { AppendResultCells(s, h, noted); },
         "b.zip:        7/       7[bytes]      0.00[KB/sec]",
         "<td>(リジューム不可 サーバー未サポート)<br><a href=\"b.zip\">b.zip</a></td>"
         "<td align=right>       7/       7</td><td align=right>   0.00</td>"},
        {"heading", [](auto* s, bool h) { AppendHeading(s, h, "見出し"); }, "見出し\r\n",
         "<h2>見出し</h2>\r\n"},
        {"start line", [](auto* s, bool h) { AppendStartLine(s, h, kTime); },
         "--------------------------------------------------------------\r\n"
         "開始： 2023/11/14 22:13:20\r\n",
         "開始： 2023/11/14 22:13:20<br>\r\n"},
        {"table start", [](auto* s, bool h) { AppendTableStart(s, h); }, "",
         " <table border width=\"100%\">\r\n<tr bgcolor=white><th>Source URL</th><th>Local "
         "File</th><th>Size [bytes]</th><th>Speed [KB/sec]</th></tr>\r\n"},
        {"summary", [](auto* s, bool h) { AppendSummary(s, h, kTime, "途中でエラーが起きました"); },
         "終了： 2023/11/14 22:13:20\r\n"
         "--------------------------------------------------------------\r\n"
         "途中でエラーが起きました\r\n",
         "</table>\r\n終了： 2023/11/14 22:13:20<br>\r\n\r\n<b>途中でエラーが起きました<br>\r\n"
         "</b><p>\r\n"},
    };
    for (const auto& c : cases) {
        // The strings start with a letter to show that each piece is appended and leaves earlier
        // content in place.
        std::string text = "T", html = "H";
        c.write(&text, false);
        c.write(&html, true);
        EXPECT_EQ(text, std::string("T") + c.text) << c.name;
        EXPECT_EQ(html, std::string("H") + c.html) << c.name;
    }
}

// The URL appears twice in a row, as the href value and as the link text, and both copies need
// escaping. The double quote matters most in the first, where a raw one would end the attribute;
// the angle brackets matter in both.
TEST_F(DownloadLog, UrlsCannotAddMarkupButOrdinaryOnesStayAsTheyAre) {
    std::string s;
    AppendRowStart(&s, true, "http://h/a?x=\"><script>alert('1')</script>&y");
    EXPECT_EQ(
        s,
        "<tr bgcolor=white><td><a href=\"http://h/a?x=&quot;&gt;&lt;script&gt;alert(&#39;1&#39;)"
        "&lt;/script&gt;&amp;y\">http://h/a?x=&quot;&gt;&lt;script&gt;alert(&#39;1&#39;)&lt;/"
        "script&gt;&amp;y</a></td>");
    // Percent escapes, tilde, port, query and fragment contain none of the escaped characters, so
    // such a URL comes back byte for byte. An ampersand would not: it becomes &amp; as in the row
    // above.
    const std::string ordinary = "https://ex.jp:8080/~u/%E3%81%82/f-1_2.zip?v=3#t";
    EXPECT_EQ(HtmlEscape(ordinary), ordinary);
    s.clear();
    AppendRowStart(&s, false, "http://h/<b>");  // the text log stays plain
    EXPECT_EQ(s, "http://h/<b> -> ");
}

TEST_F(DownloadLog, HtmlHeaderShowsCommentAndFolderAsText) {
    CDownloadRun run;
    run.log_comment = "<script>x</script> & 朝";  // e.g. from an imported reserve-set file
    run.save_folder = "/tmp/<i>/";
    BuildHeader(&run, true);
    EXPECT_NE(run.log_header.find("コメント： &lt;script&gt;x&lt;/script&gt; &amp; 朝<br>"),
              std::string::npos);
    EXPECT_NE(run.log_header.find("保存ディレクトリ： /tmp/&lt;i&gt;/</h3>"), std::string::npos);
    // Building the header again replaces the earlier one, and the text flavour keeps the angle
    // brackets and the ampersand as typed.
    BuildHeader(&run, false);
    EXPECT_NE(run.log_header.find("コメント： <script>x</script> & 朝\r\n"), std::string::npos);
}

// ShownText turns each byte of a control character into a visible \xNN, while ShownComment turns a
// line break into one space. For a, CR LF, b, LF, c, CR, d the comment form is "a b c d", so CR LF
// counts as a single break.
TEST(ShownText, EscapesControlsButKeepsTextAndTabs) {
    struct Case {
        std::string in, shown, comment;
    };
    // The bytes have to be read as UTF-8 characters, not one by one. In e3 81 82 the last two
    // bytes lie in the 80 to 9f range yet belong to a printable character and stay, while a lone
    // 85 after it is escaped. The pair c2 9b is a control character and gives two escapes, but c2
    // a0 is a printable space and stays.
    const Case cases[] = {
        {"plain 朝 ｶﾀｶﾅ\tend", "plain 朝 ｶﾀｶﾅ\tend", "plain 朝 ｶﾀｶﾅ\tend"},
        {"a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb"},
        {"a\r\nb\nc\rd", "a\\x0d\\x0ab\\x0ac\\x0dd", "a b c d"},
        {"del\x7f c1\xc2\x9b nel\xc2\x85", "del\\x7f c1\\xc2\\x9b nel\\xc2\\x85",
         "del\\x7f c1\\xc2\\x9b nel\\xc2\\x85"},
        {"stray\x9b \xc2\xa0", "stray\\x9b \xc2\xa0", "stray\\x9b \xc2\xa0"},  // NBSP stays
        {"\xe3\x81\x82\x85", "\xe3\x81\x82\\x85", "\xe3\x81\x82\\x85"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::ShownText(c.in), c.shown) << c.in;
        EXPECT_EQ(engine::ShownComment(c.in), c.comment) << c.in;
    }
}

// The comment and the URL both carry a line break followed by text that looks like a section
// title. The comment keeps that text on its own line after a space, and the URL shows the break as
// \x0d\x0a, so no new log line starts in either.
TEST_F(DownloadLog, HostileCommentAndUrlCannotForgeLinesOrReachTheTerminal) {
    CDownloadRun run;
    run.log_comment = "ok\r\n[THREAD No.99]\r\n\x1b[2J\xc2\x9b<b>";
    run.save_folder = "/tmp/d\x1b/";
    const std::string url = "http://h/a\r\n[THREAD No.99]\x1b]0;t\x07.bin";
    const std::string shown_url = "http://h/a\\x0d\\x0a[THREAD No.99]\\x1b]0;t\\x07.bin";
    ResultCells cells{"a\x1b.bin", 1, 1, false, 0, kNoNote, 0};
    for (bool html : {false, true}) {
        BuildHeader(&run, html);
        std::string row;
        AppendRowStart(&row, html, url);
        AppendResultCells(&row, html, cells);
        AppendRetryContinuation(&row, html, url);
        if (html) {
            // The comparison starts at the h3 element, since the page head before it is the same
            // for each run and is compared in full in the whole-log test.
            EXPECT_EQ(run.log_header.substr(run.log_header.find("<h3>")),
                      "<h3>コメント： ok [THREAD No.99] \\x1b[2J\\xc2\\x9b&lt;b&gt;<br>\r\n"
                      "保存ディレクトリ： /tmp/d\\x1b/</h3><br>\r\n<br>\r\n");
            // The same anchor is expected twice, once from the row start and once from the retry
            // continuation, which closes the first row and opens another.
            const std::string anchor = "<a href=\"" + shown_url + "\">" + shown_url + "</a>";
            EXPECT_EQ(row, "<tr bgcolor=white><td>" + anchor +
                               "</td><td><a href=\"a\\x1b.bin\">a\\x1b.bin</a></td>"
                               "<td align=right>       1/       1</td><td align=right>   0.00</td>"
                               "</tr>\r\n<tr bgcolor=white><td>" +
                               anchor + "</td>");
        } else {
            EXPECT_EQ(run.log_header,
                      "コメント： ok [THREAD No.99] \\x1b[2J\\xc2\\x9b<b>\r\n"
                      "保存ディレクトリ： /tmp/d\\x1b/\r\n\r\n");
            EXPECT_EQ(row, shown_url +
                               " -> a\\x1b.bin:        1/       1[bytes]      0.00[KB/sec]" +
                               "\r\n" + shown_url + " -> ");
        }
    }
}

TEST_F(DownloadLog, HeaderSectionsAndFooterJoinIntoTheWholeLog) {
    CDownloadRun run;
    run.log_comment = "";  // CommentInLog off: the label stays
    run.save_folder = "/tmp/dl/";
    run.log_footer = "old footer";
    // Section titles count from one with two digits, so index 0 gives THREAD No.01 and index 1
    // gives THREAD No.02.
    CDownloadInfo w0(0), w1(1);
    for (bool html : {false, true}) {
        BuildHeader(&run, html);
        // BuildHeader also clears the footer, so it has to run before anything is appended there.
        // In the second round this removes the text flavour's F line, which would otherwise turn
        // up in the HTML log.
        EXPECT_EQ(run.log_footer, "");
        for (CDownloadInfo* w : {&w0, &w1}) {
            // StartSection replaces a section instead of adding to it; if it appended, "previous"
            // would show up in the joined log.
            w->log_section = "previous";
            StartSection(w, html);
        }
        AppendHeading(&run.log_footer, html, "F");
        // Sections follow the order of the given list. The HTML flavour also gets its closing
        // rule, body and html tags here, which the text flavour lacks.
        std::string log = WholeLog(run, {&w0, &w1}, html);
        if (html) {
            EXPECT_EQ(log,
                      "<html><head>\r\n<META HTTP-EQUIV=\"Content-Type\" content=\"text/html; "
                      "charset=UTF-8\">\r\n<title>Rakuda Logファイル</title></head>\r\n<body "
                      "bgcolor=#CCCCCC>\r\n<h3>コメント： <br>\r\n保存ディレクトリ： "
                      "/tmp/dl/</h3><br>\r\n<br>\r\n"
                      "\r\n<hr><b>[THREAD No.01]</b><br>\r\n\r\n<hr><b>[THREAD No.02]</b><br>\r\n"
                      "<h2>F</h2>\r\n<hr></body></html>\n");
        } else {
            EXPECT_EQ(log,
                      "コメント： \r\n保存ディレクトリ： /tmp/dl/\r\n\r\n"
                      "\r\n[THREAD No.01]\r\n\r\n[THREAD No.02]\r\nF\r\n");
        }
    }
}

// A forced stop has to finish what the section left open: it fills the remaining cells, ends the
// row, closes the table and adds the end time. The worker's message is the closing sentence
// itself, with a trailing br in the HTML flavour.
TEST_F(DownloadLog, ForcedStopClosesTheSectionAndSetsTheMessage) {
    CDownloadInfo text(0), html(1);
    AppendForcedStop(&text, false, kTime);
    AppendForcedStop(&html, true, kTime);
    EXPECT_EQ(text.log_section,
              "キャンセル\r\n終了： 2023/11/14 22:13:20\r\n"
              "--------------------------------------------------------------\r\n"
              "途中でキャンセルされました");
    EXPECT_EQ(text.message, "途中でキャンセルされました");
    EXPECT_EQ(html.log_section,
              "<td colspan=3>キャンセル</td></tr></table>\r\n終了： 2023/11/14 22:13:20<br>\r\n"
              "<b>途中でキャンセルされました<br></b><p>");
    EXPECT_EQ(html.message, "途中でキャンセルされました<br>");
}

// Binary mode keeps CR LF pairs as they are, so the comparison covers line endings too. A file
// that cannot be opened reads as an empty string.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DownloadLog, LogFileTakesTheFirstFreeNumber) {
    struct Case {
        bool html;
        int existing;  // 00 .. existing-1 are present
        const char* expected;
    };
    const Case cases[] = {
        {false, 0, "_Rakuda00.log"},  {false, 2, "_Rakuda02.log"},   {true, 1, "_RKLog01.html"},
        {false, 99, "_Rakuda99.log"}, {false, 100, "_Rakuda99.log"},  // 99 is replaced
    };
    for (const auto& c : cases) {
        // A new folder for each case, because files left by an earlier one would shift the first
        // free number.
        testing_support::TempDir dir;
        char name[32];
        // With existing = 2 this creates 00 and 01, so the next log has to become 02.
        for (int n = 0; n < c.existing; ++n) {
            std::snprintf(name, sizeof name, c.html ? "_RKLog%02d.html" : "_Rakuda%02d.log", n);
            std::ofstream(dir.path() / name) << "kept";
        }
        std::string path;
        platform::Error error;
        // The folder is passed with its trailing slash, and the file name is joined straight onto
        // it.
        ASSERT_TRUE(WriteLogFile(c.html, dir.str() + "/", "log\r\n", &path, &error))
            << error.detail;
        EXPECT_EQ(path, dir.str() + "/" + c.expected);
        EXPECT_EQ(Read(path), "log\r\n");
        // With no earlier file, number 00 is the log just written, so there is nothing older to
        // check.
        if (c.existing > 0 && c.existing < 100) {
            EXPECT_EQ(Read(dir.path() / (c.html ? "_RKLog00.html" : "_Rakuda00.log")), "kept");
        }
    }
}

// The calls run one after the other in an empty folder: the first creates a file, and the second
// has to find that name taken and choose another. Reading both back shows that neither overwrote
// the other.
TEST_F(DownloadLog, TwoWritersNeverShareALogFile) {
    testing_support::TempDir dir;
    std::string a, b;
    platform::Error error;
    ASSERT_TRUE(WriteLogFile(false, dir.str() + "/", "A", &a, &error)) << error.detail;
    ASSERT_TRUE(WriteLogFile(false, dir.str() + "/", "B", &b, &error)) << error.detail;
    EXPECT_NE(a, b);
    EXPECT_EQ(Read(a), "A");
    EXPECT_EQ(Read(b), "B");
}

// Neither writer creates a missing folder; both return false and leave ENOENT in the error's
// system field. The log writer is given a null path pointer here, as the chosen name is not
// wanted.
TEST_F(DownloadLog, MissingFolderAnswersTheSystemError) {
    testing_support::TempDir dir;
    platform::Error log_error, text_error;
    EXPECT_FALSE(WriteLogFile(true, dir.str() + "/missing/", "x", nullptr, &log_error));
    EXPECT_EQ(log_error.system, ENOENT);
    EXPECT_FALSE(WriteTextFile(dir.str() + "/missing/log.html", "x", &text_error));
    EXPECT_EQ(text_error.system, ENOENT);
}

}  // namespace

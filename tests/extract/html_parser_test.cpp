// The link parser at its three analysis levels: which links a page yields, their notes,
// the syntax errors, the frameset test and the UTF-8 path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/html_down_info.h"

using engine::CUrlInfoArray;
using engine::Prompter;
using extract::CHtmlDownInfo;
using extract::kAnalyzeDone;
using extract::kAnalyzeFrameset;
using extract::kAnalyzeNoPages;
using extract::kAnalyzePagesFound;
using extract::kAnalyzeSyntaxError;
using extract::kModeOneLevel;
using extract::kModeSecondLevelPage;
using extract::kModeTwoLevels;
using extract::kSyntaxErrorMessage;

namespace {

// Feeds small literal pages to CHtmlDownInfo and checks the lists, return codes and prompts that
// come back. A job is filled by PrepareJob, then a test may change its mode or type flags, then
// SetDocument hands over the text with its UTF-8 flag, and last AnalyzeHtml or IsFrameset runs.
// AnalyzeHtml reports through a RecordingPrompter, which stores each message so a test can count
// them. Results are read from found_files and pages_to_follow of the same job, and Urls and
// Absolute bring actual and expected links into the same form.
class RecordingPrompter : public Prompter {
public:
    int MessageBox(const std::string& text, unsigned flags) override {
        messages.push_back(text);
        last_flags = flags;
        // The OK answer comes back at once, so an analysis that reports an error runs to its end
        // with no user present.
        return engine::msgbox::kIdOk;
    }
    std::vector<std::string> messages;
    // Holds the flags of the latest call. Zero does not prove that no call was made; the size of
    // messages does.
    unsigned last_flags = 0;
};

// A job on http://host/dir/index.html selecting JPEG and GIF files.
void PrepareJob(CHtmlDownInfo& job, int level, int img_option = 0) {
    job.page_url = "http://host/dir/index.html";
    job.analysis_level = level;
    job.img_option = img_option;
    // Each entry is one file type with its extensions split by semicolons. The index ties it to
    // type_flags, so both lists must keep the same order and length.
    job.type_extensions = {".jpg;.jpeg", ".zip", ".htm;.html;.shtml;.pl;.cgi;.asp;.dll", ".gif",
                           ".lzh"};
    // Selects entries 0 and 3. Tests that also want pages listed as files set entry 2 after this
    // call, because PrepareJob overwrites the whole list.
    job.type_flags = {1, 0, 0, 1, 0};
}

// Keeps list order and duplicates, so a comparison also fails on a changed order or a link listed
// twice. Iterating the list gives pointer-like elements, hence e->url, while indexing gives the
// entry itself, as in found_files[0].url.
std::vector<std::string> Urls(const CUrlInfoArray& list) {
    std::vector<std::string> urls;
    for (const auto& e : list) urls.push_back(e->url);
    return urls;
}

// One page with the files expected at levels 1, 2 and 3, in that order. An empty list means that
// the level must find nothing, not that it goes unchecked.
struct LevelCase {
    const char* name;
    const char* html;
    std::vector<std::string> strict, normal, loose;  // found files, relative to http://host/dir/
};

// Works on its own copy, so the constant case table stays as written. An empty list stays empty.
std::vector<std::string> Absolute(std::vector<std::string> names) {
    for (auto& n : names) n = "http://host/dir/" + n;
    return names;
}

// Each table row becomes one test, which runs all three levels itself.
class ParserLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ParserLevels, YieldsTheLinksOfEachLevel) {
    const LevelCase& c = GetParam();
    // Indexed by level - 1, so the order here must match the level numbers: strict is 1, normal 2
    // and loose 3.
    const std::vector<std::string>* expected[] = {&c.strict, &c.normal, &c.loose};
    for (int level = 1; level <= 3; ++level) {
        // A new job for each level is needed because AnalyzeHtml appends to found_files; a shared
        // one would carry the links of level 1 into level 2.
        CHtmlDownInfo job;
        PrepareJob(job, level);
        job.type_flags[2] = 1;  // HTML too, so extension-less values show up
        job.SetDocument(c.html, false);
        RecordingPrompter prompter;
        EXPECT_EQ(job.AnalyzeHtml(prompter), kAnalyzeDone) << "level " << level;
        EXPECT_EQ(Urls(job.found_files), Absolute(*expected[level - 1])) << "level " << level;
        EXPECT_TRUE(prompter.messages.empty());
    }
}

// Two rows need tracing. In CommentWithGreaterThan the levels above 1 end the comment at the ">"
// after the 1, so y.jpg is read as a link, while level 1 goes on to the closing "-->". In
// StrictCommentHonoursQuotes level 1 takes the apostrophe of "don't" as an opening quote that
// closes in the second comment, so q.jpg lies inside the quote and just r.jpg is left.
const LevelCase kLevelCases[] = {
    {"CaseAndBlanksAroundEquals", "<A HREF = 'x.jpg'>x</A>", {"x.jpg"}, {"x.jpg"}, {"x.jpg"}},
    {"QuotedValueWithBlank",
     "<a href='my file.jpg'>m</a>",
     {"my file.jpg"},
     {"my file.jpg"},
     {"my"}},
    {"UnquotedValueEndsAtBlank", "<a href=my file.jpg>m</a>", {"my"}, {"my"}, {"my"}},
    {"QueryAndFragmentDropped",
     "<a href=pic.jpg?size=2></a><a href=\"pic.jpg#top\"></a>",
     {"pic.jpg", "pic.jpg"},
     {"pic.jpg", "pic.jpg"},
     {"pic.jpg", "pic.jpg"}},
    {"AmpersandCuts", "<a href=a.jpg&b=1.gif></a>", {"a.jpg"}, {"a.jpg"}, {"a.jpg"}},
    {"LooseEndsAtAnyQuote", "<a href=\"it's.jpg\"></a>", {"it's.jpg"}, {"it's.jpg"}, {"it"}},
    {"ScriptSkippedButLoose",
     "<script>x='<a href=s.jpg>';</script><a href=t.jpg></a>",
     {"t.jpg"},
     {"t.jpg"},
     {"s.jpg", "t.jpg"}},
    {"ScriptClosingTagFoundThroughComment",
     "<script><!-- </script><a href=u.jpg></a> -->",
     {"u.jpg"},
     {"u.jpg"},
     {}},
    {"HeadAndTitleSkippedOnlyStrict",
     "<head><title><a href=t.jpg></a></title></head><a href=b.jpg></a>",
     {"b.jpg"},
     {"t.jpg", "b.jpg"},
     {"t.jpg", "b.jpg"}},
    {"XmpSkippedOnlyStrict", "<xmp><a href=x.jpg></a></xmp>", {}, {"x.jpg"}, {"x.jpg"}},
    {"StyleAndObjectSkippedUnlessLoose",
     "<style>a{}</style><object><a href=o.jpg></a></object>",
     {},
     {},
     {"o.jpg"}},
    {"CommentWithGreaterThan",
     "<!-- 1 > 0 <a href=y.jpg> --><a href=z.jpg></a>",
     {"z.jpg"},
     {"y.jpg", "z.jpg"},
     {"y.jpg", "z.jpg"}},
    {"StrictCommentHonoursQuotes",
     "<!-- don't --><a href=q.jpg><!-- ' --><a href=r.jpg></a>",
     {"r.jpg"},
     {"q.jpg", "r.jpg"},
     {"q.jpg", "r.jpg"}},
    {"NestedDeclaration",
     "<!DOCTYPE x [ <!ENTITY e \"<a href=d.jpg>\"> ]><a href=e.jpg></a>",
     {"e.jpg"},
     {"e.jpg"},
     {"e.jpg"}},
    {"CommentElementSkippedEverywhere", "<comment><a href=c.jpg></a></comment>", {}, {}, {}},
    {"UnwantedTypesDropped", "<a href=a.zip></a><a href=b.lzh></a><a href=c.png></a>", {}, {}, {}},
    {"AttributeNameInsideOtherValueMatches",
     "<a title='see href=t.jpg now'></a>",
     {"t.jpg"},
     {"t.jpg"},
     {"t.jpg"}},
    // Runs of Shift_JIS lead bytes pair up; an odd run's last lead byte takes the "<".
    {"LeadByteRunTakesTheTagStart",
     "\x82\xA0<a href=a.jpg></a>\x82\x82\x82<a href=b.jpg></a>"
     "\x82\x82\x82\x82<a href=d.jpg></a>\x81<a href=c.jpg></a>",
     {"a.jpg", "d.jpg"},
     {"a.jpg", "d.jpg"},
     {"a.jpg", "d.jpg"}},
    {"LastOfTwoValuesWins",
     "<a href=one.jpg href=two.jpg></a>",
     {"two.jpg"},
     {"two.jpg"},
     {"two.jpg"}},
};

// The row name becomes the last part of the test name. GoogleTest accepts letters, digits and
// underscores there and needs each name to be unique, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, ParserLevels, ::testing::ValuesIn(kLevelCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Parser, ValueIsCutAt259Bytes) {
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    // The value has 304 bytes and its first 259 are all "n", so the cut takes the extension away.
    // A value without extension is listed when the HTML type is selected, and without this flag
    // the list would be empty.
    job.type_flags[2] = 1;
    const std::string long_name(300, 'n');
    job.SetDocument("<a href=" + long_name + ".jpg></a>", false);
    RecordingPrompter prompter;
    ASSERT_EQ(job.AnalyzeHtml(prompter), kAnalyzeDone);
    ASSERT_EQ(job.found_files.size(), 1u);
    EXPECT_EQ(job.found_files[0].url, "http://host/dir/" + long_name.substr(0, 259));
}

TEST(Parser, ImageTagsNeedTheOptionOrASecondLevelPage) {
    // Covers the background attribute on two tags and src on an image. None of them is an ordinary
    // link, so one-level mode with the option off lists nothing and still returns kAnalyzeDone.
    const std::string html = "<body background=bg.gif><img src=i.jpg><td background=c.gif>";
    struct Case {
        int mode, img_option;
        std::vector<std::string> urls;
    } cases[] = {
        {kModeOneLevel, 0, {}},
        {kModeOneLevel, 1, {"bg.gif", "i.jpg", "c.gif"}},
        {kModeSecondLevelPage, 0, {"bg.gif", "i.jpg", "c.gif"}},
    };
    for (const Case& c : cases) {
        CHtmlDownInfo job;
        PrepareJob(job, 2, c.img_option);
        // Set after PrepareJob, which leaves mode alone. The third row shows that a second-level
        // page lists its images even with img_option at 0.
        job.mode = c.mode;
        job.SetDocument(html, false);
        RecordingPrompter prompter;
        EXPECT_EQ(job.AnalyzeHtml(prompter), kAnalyzeDone);
        EXPECT_EQ(Urls(job.found_files), Absolute(c.urls)) << c.mode << "/" << c.img_option;
    }
}

TEST(Parser, LinkTextBecomesTheNote) {
    // Notes are expected in the order of found_files. In the first row the link comes first with
    // its text, and the image inside it follows as an entry of its own with an empty note. An "a"
    // tag takes its text and ignores alt, while "area" does the opposite. A link that is still
    // open when the next one starts loses its text, so "one" appears nowhere. A text of 100
    // letters is cut to 76 bytes.
    struct Case {
        std::string html;
        std::vector<std::string> notes;
    } cases[] = {
        {"<a href=a.jpg><img src=b.gif>Big picture</a>", {"Big picture", ""}},
        {"<a href=a.jpg alt=Alt>Text</a>", {"Text"}},
        {"<a href=a.jpg alt='Alt text'></a>", {""}},
        {"<area href=a.jpg alt='Alt text'>Text</area>", {"Alt text"}},
        {"<a href=a.jpg>\n  two\tlines\n</a>", {"  two lines "}},
        {"<a href=a.jpg>in <!-- hidden --> out</a>", {"in  out"}},
        {"<a href=a.jpg>one<a href=b.jpg>two</a>", {"", "two"}},
        {"<a href=a.jpg>" + std::string(100, 'x') + "</a>", {std::string(76, 'x')}},
    };
    for (const Case& c : cases) {
        CHtmlDownInfo job;
        // The image option is on so that b.gif in the first row gets its own entry.
        PrepareJob(job, 2, 1);
        job.SetDocument(c.html, false);
        RecordingPrompter prompter;
        ASSERT_EQ(job.AnalyzeHtml(prompter), kAnalyzeDone) << c.html;
        std::vector<std::string> notes;
        for (const auto& e : job.found_files) notes.push_back(e->note);
        EXPECT_EQ(notes, c.notes) << c.html;
    }
}

TEST(Parser, SyntaxErrors) {
    // A text that ends inside a link tag or right after "<" is an error, but one that ends inside
    // a "p" tag is not. The level matters for "<script>a<b": level 2 skips to a closing tag that
    // never comes and fails, while level 3 does not skip scripts and finishes.
    struct Case {
        const char* html;
        int level;
        bool error;
    } cases[] = {
        {"<a href=x.jpg", 2, true}, {"text <a", 2, true},   {"<p class=x", 2, false},
        {"<p", 2, false},           {"text <", 2, true},    {"<!-- c -->", 1, false},
        {"<!-- c --", 1, true},     {"<!-- c", 2, true},    {"<script>a<b", 2, true},
        {"<script>a<b", 3, false},  {"<!- c ->", 3, false},
    };
    for (const Case& c : cases) {
        CHtmlDownInfo job;
        PrepareJob(job, c.level);
        job.SetDocument(c.html, false);
        RecordingPrompter prompter;
        const int result = job.AnalyzeHtml(prompter);
        EXPECT_EQ(result, c.error ? kAnalyzeSyntaxError : kAnalyzeDone) << c.html;
        // Must stop the test on a mismatch, because messages[0] is read next. It also shows that
        // an error is reported once and a good page not at all.
        ASSERT_EQ(prompter.messages.size(), c.error ? 1u : 0u) << c.html;
        if (c.error) {
            EXPECT_EQ(prompter.messages[0], kSyntaxErrorMessage);
            EXPECT_EQ(prompter.last_flags, engine::msgbox::kOk | engine::msgbox::kIconInformation);
        }
    }
}

TEST(Parser, EntriesBeforeASyntaxErrorStay) {
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    job.SetDocument("<a href=first.jpg></a><a href=second.jpg", false);
    RecordingPrompter prompter;
    EXPECT_EQ(job.AnalyzeHtml(prompter), kAnalyzeSyntaxError);
    // The link in the unfinished tag is kept too, so a caller that gets kAnalyzeSyntaxError still
    // finds a filled list.
    EXPECT_EQ(Urls(job.found_files), Absolute({"first.jpg", "second.jpg"}));
}

TEST(Parser, TwoLevelModeCollectsPagesToFollow) {
    CHtmlDownInfo job;
    PrepareJob(job, 2, 1);
    job.mode = kModeTwoLevels;
    job.SetDocument(
        "<a href=next.html>Next</a><a href=search.cgi>S</a><a href=list.pl></a>"
        "<a href=a.php></a><a href=sub/>Sub</a><img src=p.html><a href=a.jpg>pic</a>",
        false);
    RecordingPrompter prompter;
    EXPECT_EQ(job.AnalyzeHtml(prompter), kAnalyzePagesFound);
    // The HTML type is not selected as a file here, yet its extensions decide what is a page:
    // .html, .cgi and .pl are in the group and .php is not. The value sub/ has no extension and
    // counts as a page. p.html is left out because it comes from an image tag.
    EXPECT_EQ(Urls(job.pages_to_follow), Absolute({"next.html", "search.cgi", "list.pl", "sub/"}));
    EXPECT_EQ(job.pages_to_follow[0].note, "Next");
    EXPECT_EQ(job.pages_to_follow[3].note, "Sub");
    EXPECT_EQ(Urls(job.found_files), Absolute({"a.jpg"}));
}

// The pages to follow are what a walk of its own, with only "a" and "area" as link tags,
// would find, and the files are those of one level; the text is read as Shift_JIS and as
// UTF-8.
TEST(Parser, TwoLevelModeFindsWhatTwoWalksWould) {
    // The two lists run in parallel: page_notes[i] belongs to pages[i].
    struct Case {
        const char* html;
        std::vector<std::string> pages, page_notes;
    } cases[] = {
        // A lead byte at the start of the src value takes the ">" in Shift_JIS: the file walk
        // reads the "a" tag as part of the image tag, a walk for pages does not.
        {"<img src=\x82>\n<a href=p.html>P</a>", {"p.html"}, {"P"}},
        {"<img src=\"x\x82\">q.jpg\"><a href=q.html>Q</a>", {"q.html"}, {"Q"}},
        // A link that is a file and a page gets its note in both lists.
        {"<a href=both.html>Both</a><a href=a.jpg>pic<a href=n.html>Next</a>",
         {"both.html", "n.html"},
         {"Both", "Next"}},
    };
    // Prepares and analyses in one step so that two runs differ in nothing but the mode. The
    // prompter ends with the call, so its messages are not available to the caller.
    const auto analyse = [](CHtmlDownInfo& job, const char* html, bool utf8, int mode) {
        PrepareJob(job, 2, 1);
        // With pages selected as files, both.html belongs in found_files and in pages_to_follow,
        // which is what the third row needs.
        job.type_flags[2] = 1;
        job.mode = mode;
        job.SetDocument(html, utf8);
        RecordingPrompter prompter;
        return job.AnalyzeHtml(prompter);
    };
    for (const Case& c : cases) {
        for (const bool utf8 : {false, true}) {
            CHtmlDownInfo one, two;
            analyse(one, c.html, utf8, kModeOneLevel);
            EXPECT_EQ(analyse(two, c.html, utf8, kModeTwoLevels), kAnalyzePagesFound) << c.html;
            // Compared with a one-level run and not with fixed names, because the files found may
            // differ between the two encodings while the pages may not.
            EXPECT_EQ(Urls(two.found_files), Urls(one.found_files)) << c.html << utf8;
            EXPECT_EQ(Urls(two.pages_to_follow), Absolute(c.pages)) << c.html << utf8;
            std::vector<std::string> notes;
            for (const auto& e : two.pages_to_follow) notes.push_back(e->note);
            EXPECT_EQ(notes, c.page_notes) << c.html << utf8;
        }
    }
}

TEST(Parser, TwoLevelModeFollowsNoPageAfterASyntaxError) {
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    job.mode = kModeTwoLevels;
    job.SetDocument("<a href=next.html>n</a><a href=x.jpg", false);
    RecordingPrompter prompter;
    EXPECT_EQ(job.AnalyzeHtml(prompter), kAnalyzeSyntaxError);
    // next.html was complete before the error, yet it is not offered. This differs from
    // found_files, which keeps its entries after an error.
    EXPECT_TRUE(job.pages_to_follow.empty());
}

TEST(Parser, TwoLevelModeWithoutPages) {
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    job.mode = kModeTwoLevels;
    job.SetDocument("<a href=a.jpg>pic</a>", false);
    RecordingPrompter prompter;
    // A page with files but nothing to follow has its own code, distinct from kAnalyzeDone, so the
    // caller can tell that there is no second level.
    EXPECT_EQ(job.AnalyzeHtml(prompter), kAnalyzeNoPages);
}

TEST(Parser, AnalysisAppendsToTheLists) {
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    // Placed before SetDocument, so the test fails if either SetDocument or AnalyzeHtml clears the
    // list.
    job.found_files.AddNew(1, "http://other/x.jpg", "");
    job.SetDocument("<a href=a.jpg></a>", false);
    RecordingPrompter prompter;
    job.AnalyzeHtml(prompter);
    EXPECT_EQ(Urls(job.found_files),
              (std::vector<std::string>{"http://other/x.jpg", "http://host/dir/a.jpg"}));
}

TEST(Parser, DocumentEndsAtItsFirstNul) {
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL. A plain literal would already end there when
    // converted to std::string, and the test would pass without checking anything.
    job.SetDocument("<a href=a.jpg></a>\0<a href=b.jpg></a>"s, false);
    RecordingPrompter prompter;
    job.AnalyzeHtml(prompter);
    EXPECT_EQ(Urls(job.found_files), Absolute({"a.jpg"}));
}

TEST(Parser, SecondLevelFramesetPageIsNotAnalysed) {
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    job.mode = kModeSecondLevelPage;
    job.SetDocument("<frameset cols=*,*><frame src=a.html></frameset><a href=a.jpg></a>", false);
    RecordingPrompter prompter;
    EXPECT_EQ(job.AnalyzeHtml(prompter), kAnalyzeFrameset);
    // a.jpg is of a selected type, so the empty list shows that the analysis stopped at the
    // frameset.
    EXPECT_TRUE(job.found_files.empty());
}

TEST(Parser, IsFrameset) {
    // The result depends on what a level skips. A script hides the tag at level 2 but not at 3,
    // and a title hides it at level 1 but not at 2. The bare word in text or in an attribute value
    // does not count at level 2.
    struct Case {
        const char* html;
        int level;
        bool frameset;
    } cases[] = {
        {"<FRAMESET cols=\"*,*\"><frame src=a.html></FRAMESET>", 2, true},
        {"<html><frameset>", 2, true},
        {"<p>\x82\xA0</p><FrameSet rows=\"*\"><frame src=a.html></FrameSet>", 2, true},
        {"<p>frames, sets: fRaMeSeT</p>", 2, false},
        {"<p>a frameset page</p>", 2, false},
        {"<!-- <frameset> --><p>", 1, false},
        {"<script><frameset></script>", 2, false},
        {"<script><frameset></script>", 3, true},
        {"<title><frameset></title>", 1, false},
        {"<title><frameset></title>", 2, true},
        {"<p title=frameset>x", 2, false},
        {"<!-- unfinished <frameset>", 1, false},
    };
    for (const Case& c : cases) {
        CHtmlDownInfo job;
        PrepareJob(job, c.level);
        job.SetDocument(c.html, false);
        // No prompter is passed, so an unfinished comment simply gives false here.
        EXPECT_EQ(job.IsFrameset(), c.frameset) << c.html << " level " << c.level;
    }
}

TEST(Parser, ShiftJisNotesAndUrlsLeaveAsUtf8) {
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    // "写真" and "表" (trail byte 0x5C) in Shift_JIS, then half-width "ｶﾞｿﾞｳ".
    job.SetDocument(
        "<a href=\x95\x5C.jpg>\x8E\xCA\x90\x5E</a>"
        "<a href=b.jpg>\xB6\xDE\xBF\xDE\xB3</a>",
        false);
    RecordingPrompter prompter;
    ASSERT_EQ(job.AnalyzeHtml(prompter), kAnalyzeDone);
    ASSERT_EQ(job.found_files.size(), 2u);
    // The trail byte 0x5C is a backslash in ASCII. It must stay with its lead byte, or the name
    // would break in two.
    EXPECT_EQ(job.found_files[0].url, "http://host/dir/表.jpg");
    EXPECT_EQ(job.found_files[0].note, "写真");
    // Half-width katakana stay half-width, and each voicing mark remains a character of its own.
    EXPECT_EQ(job.found_files[1].note, "ｶﾞｿﾞｳ");
}

TEST(Parser, Utf8PageKeepsMarkupAfterJapaneseText) {
    // In Shift_JIS the bytes of "あ" (E3 81 82) would pair 0x82 with the "<" after it.
    const std::string html =
        "<p>あ<a href=写真.jpg>大きな写真です</a>い<a href=b.jpg alt=\"代替\">" +
        std::string(30, 'x') + "</a>";
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    job.SetDocument(html, true);
    RecordingPrompter prompter;
    ASSERT_EQ(job.AnalyzeHtml(prompter), kAnalyzeDone);
    ASSERT_EQ(job.found_files.size(), 2u);
    // The Japanese name is kept as plain UTF-8 and is not percent-encoded.
    EXPECT_EQ(job.found_files[0].url, "http://host/dir/写真.jpg");
    EXPECT_EQ(job.found_files[0].note, "大きな写真です");
    EXPECT_EQ(job.found_files[1].url, "http://host/dir/b.jpg");
    EXPECT_EQ(job.found_files[1].note, std::string(30, 'x'));
}

// Each character here takes three bytes. After 25 of them 75 bytes are held, still below 76, so a
// 26th is added and the note ends at 78 bytes.
TEST(Parser, Utf8LinkTextIsCutOnACharacterBoundary) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "字";  // 120 bytes
    CHtmlDownInfo job;
    PrepareJob(job, 2);
    job.SetDocument("<a href=a.jpg>" + text + "</a>", true);
    RecordingPrompter prompter;
    ASSERT_EQ(job.AnalyzeHtml(prompter), kAnalyzeDone);
    // Characters are appended whole while fewer than 76 bytes are held.
    EXPECT_EQ(job.found_files[0].note, text.substr(0, 78));
}

}  // namespace

// Properties over generated pages: whatever the bytes, the analysis ends, stays inside the
// text (the scanner asserts every read; run the sanitizer build too) and yields only URLs
// that the resolution can make.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "extract/frame_tree.h"
#include "extract/html_down_info.h"

using engine::CUrlInfoArray;
using engine::Prompter;
using extract::CFrameInfo;
using extract::CHtmlDownInfo;
using extract::CRectInfo;
using extract::kAnalyzeFrameset;
using extract::kAnalyzePagesFound;
using extract::kModeOneLevel;
using extract::kModeSecondLevelPage;
using extract::kModeTwoLevels;
using extract::PackedLinks;
using extract::UrlArrayLinks;

namespace {

// Runs randomly damaged pages through the analysis, the frame tree and the layout, checking limits
// on the results instead of exact output. Mutate damages a seed page, and the test analyses it at
// each level and in each mode with a fresh job. The frame tree is then built from that job's text
// and laid out. SilentPrompter answers each message box with OK, so no page can halt the run with
// a question.
class SilentPrompter : public Prompter {
public:
    int MessageBox(const std::string&, unsigned) override { return engine::msgbox::kIdOk; }
};

const char* const kSeeds[] = {
    "<html><head><title>t</title><script>var a='<a href=s.jpg>';</script></head>"
    "<body background=bg.gif><a href=\"a.jpg\" alt='x'>Text</a><img src=b.gif>"
    "<!-- c > d --><!DOCTYPE x [<!ENTITY e \"<\">]><table><td background=c.gif></td>"
    "<area href=/r.jpg alt=\"alt\"></area><style>p{}</style><xmp><a href=x.jpg></xmp></body>",
    "<frameset cols=\"20%,*\"><frame src=menu.html><frameset rows='1,2,3'><frame src=a.html>"
    "<frame src=/b.html><frame src=\"../c.html\"></frameset></frameset><noframes>x</noframes>",
    "\x82\xA0<a href=\x95\x5C.jpg>\x8E\xCA\x90\x5E</a>\xB6\xDE<a href='sub/'>\xE3\x81\x82</a>",
    "あ<a href=写真.jpg>写真</a><comment><a href=n.jpg></comment><A HREF = x.JPG >y</A>",
};

// Markup delimiters, letters from tag and attribute names, and high bytes that can begin a
// two-byte character, so that inserted bytes often land on a decision of the scanner.
const char kInteresting[] =
    "<>!-\"'= /.#?&\t\nahrefsrcaltimgframesetcolsrows,*\x81\x9F\xE0\xE3\xFC";

std::string Mutate(std::string text, std::mt19937& rng) {
    std::uniform_int_distribution<int> op(0, 3), count(1, 8);
    // Both bounds are inclusive and sizeof counts the closing NUL, so minus 2 is the index of the
    // last real byte.
    std::uniform_int_distribution<size_t> pick(0, sizeof kInteresting - 2);
    for (int n = count(rng); n > 0; --n) {
        // Rebuilt for each edit because the length changes. The end position is included, so an
        // insertion can also append.
        std::uniform_int_distribution<size_t> at(0, text.size());
        const size_t pos = at(rng);
        switch (op(rng)) {
            case 0:
                text.insert(pos, 1, kInteresting[pick(rng)]);
                break;
            case 1:
                // The count may run past the end; erase stops there.
                if (pos < text.size()) text.erase(pos, count(rng));
                break;
            case 2:
                // The guard matters here: at pos == size() this would overwrite the string's
                // terminator.
                if (pos < text.size()) text[pos] = static_cast<char>(rng() & 0xFF);
                break;
            default:
                text.resize(pos);  // truncation: unfinished tags, comments, characters
                break;
        }
    }
    return text;
}

TEST(ParserProperty, MutatedPagesStayInsideTheText) {
    // The constant seed makes a failing round repeatable with the same standard library.
    std::mt19937 rng(20261221);
    for (int round = 0; round < 4000; ++round) {
        const std::string html = Mutate(kSeeds[round % std::size(kSeeds)], rng);
        const bool utf8 = round % 2 == 0;
        for (int level = 1; level <= 3; ++level) {
            for (int mode : {kModeOneLevel, kModeTwoLevels, kModeSecondLevelPage}) {
                CHtmlDownInfo job;
                job.page_url = "http://host/dir/index.html";
                job.analysis_level = level;
                job.mode = mode;
                job.img_option = 1;
                job.type_flags = {1, 1, 1, 1, 1};
                job.type_extensions = {".jpg", ".zip", ".html", ".gif", ".lzh"};
                job.SetDocument(html, utf8);
                SilentPrompter prompter;
                const int result = job.AnalyzeHtml(prompter);
                // The two limits rely on the numeric order of the result codes, so a new code
                // outside them would fail here.
                ASSERT_GE(result, kAnalyzeFrameset);
                ASSERT_LE(result, kAnalyzePagesFound);
                for (const CUrlInfoArray* list : {&job.found_files, &job.pages_to_follow}) {
                    for (const auto& e : *list) {
                        ASSERT_FALSE(e->url.empty());
                        ASSERT_LE(e->note.size(), 259u * 3);  // an alt text, each byte widened
                    }
                }
                CFrameInfo tree;
                // Done whatever the analysis returned, so pages without a frameset reach the tree
                // and layout code too. The view refers to the job's own text, which must stay
                // alive meanwhile.
                extract::BuildFrameTree(level, {job.document_text(), utf8}, job.page_url, tree);
                std::vector<CRectInfo> rects;
                extract::LayoutFrames(tree, {0, 0, 400, 300}, rects);
            }
        }
    }
}

// The entries of a list as one text each, to compare lists whole.
std::vector<std::string> Entries(const extract::LinkList& list) {
    std::vector<std::string> entries;
    for (size_t i = 0; i < list.size(); ++i) {
        entries.push_back(std::to_string(list.check(i)) + "\t" + std::string(list.url(i)) + "\t" +
                          std::string(list.note(i)));
    }
    return entries;
}

// A page read once into a packed list, its text given back as the walk passes it, yields
// what the wizard's lists get from the same page: mutated pages, and large pages whose text
// goes back in many steps (a byte given back too early reads as zero there).
TEST(ParserProperty, PageReadOnceYieldsTheWizardsLists) {
    std::mt19937 rng(20261223);
    std::vector<std::string> pages;
    for (int round = 0; round < 600; ++round) {
        pages.push_back(Mutate(kSeeds[round % std::size(kSeeds)], rng));
    }
    // Both encodings: the seeds without frames, whole, and an image tag whose ">" a lead
    // byte takes in Shift_JIS, after which the pages to follow need a walk of their own.
    for (int round = 0; round < 2; ++round) {
        std::string large;
        while (large.size() < (size_t{5} << 20)) {
            for (int seed : {0, 2, 3}) large += kSeeds[seed];
            large += "<a href=long.jpg alt='a longer alt text'>t</a><a href=n.jpg>a note</a>\n";
            large += "<img src=\x82>x.html><a href=more.html>m</a>\n";
        }
        pages.push_back(large);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const bool utf8 = i % 2 == 0;
        for (int level = 1; level <= 3; ++level) {
            for (int mode : {kModeOneLevel, kModeTwoLevels, kModeSecondLevelPage}) {
                CHtmlDownInfo wizard, once;
                for (CHtmlDownInfo* job : {&wizard, &once}) {
                    job->page_url = "http://host/dir/index.html";
                    job->analysis_level = level;
                    job->mode = mode;
                    job->img_option = 1;
                    job->type_flags = {1, 1, 1, 1, 1};
                    job->type_extensions = {".jpg", ".zip", ".html", ".gif", ".lzh"};
                    job->SetDocument(pages[i], utf8);
                }
                SilentPrompter prompter;
                PackedLinks packed;
                ASSERT_EQ(once.AnalyzeHtmlOnce(prompter, packed), wizard.AnalyzeHtml(prompter))
                    << i << " " << level << " " << mode;
                UrlArrayLinks files(wizard.found_files), pages_to_follow(wizard.pages_to_follow),
                    once_pages(once.pages_to_follow);
                ASSERT_EQ(Entries(packed), Entries(files)) << i << " " << level << " " << mode;
                ASSERT_EQ(Entries(once_pages), Entries(pages_to_follow)) << i << " " << level;
                EXPECT_TRUE(once.document_text().empty());
            }
        }
    }
}

}  // namespace

// Frame trees of frameset pages and their preview rectangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/frame_tree.h"

using extract::CFrameInfo;
using extract::CRectInfo;

namespace {

// Feeds short HTML strings through BuildFrameTree and LayoutFrames and compares the rectangles and
// resolved frame URLs with literal lists. Most tests go through Frames(), which runs both steps
// with one fixed page URL and a 400 by 300 area, then flattens the result into Box values that
// gtest can compare and print. The click test calls the library directly, because FrameAt needs
// the CRectInfo list itself.
struct Box {
    int left, top, right, bottom;
    std::string url;
    bool operator==(const Box&) const = default;
};

// gtest finds this operator by argument-dependent lookup, so it has to stay in the same namespace
// as Box. Without it a failed comparison would print raw bytes instead of coordinates and URL.
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << "," << b.top << "," << b.right << "," << b.bottom << " " << b.url
               << ")";
}

// The two flags tell a refused page from a failed layout. After a refused build laid_out stays
// false and boxes stays empty.
struct Layout {
    bool built = false, laid_out = false;
    std::vector<Box> boxes;
};

// Copies coordinates and URLs out of the rectangles while root is still in scope, so the returned
// Layout does not depend on the tree. The utf8 flag travels with the HTML as the second half of
// the document argument.
Layout Frames(const std::string& html, int level = 2, bool utf8 = false) {
    Layout result;
    CFrameInfo root;
    result.built = extract::BuildFrameTree(level, {html, utf8}, "http://host/dir/index.html", root);
    if (!result.built) return result;
    std::vector<CRectInfo> rects;
    // 400 by 300 divides without remainder in these tests: two columns of 200, three rows of 100
    // or two rows of 150.
    result.laid_out = extract::LayoutFrames(root, {0, 0, 400, 300}, rects);
    for (const auto& r : rects) {
        result.boxes.push_back({r.left, r.top, r.right, r.bottom, r.frame->source_url});
    }
    return result;
}

// Directory of the page URL used in Frames(). Relative sources resolve against it, while
// "/top.html" resolves against the host alone.
const std::string kHost = "http://host/dir/";

// Only the number of entries in cols or rows counts, not their sizes: "20%,*" gives 400 / 2 = 200
// per column rather than 80 and 320, and "120,*,60" gives 300 / 3 = 100 per row. The markup also
// varies case, quotes, spaces around the equals sign and a line break inside a tag.
TEST(FrameTree, ColumnsAndRowsAreEqualParts) {
    Layout cols = Frames(
        "<frameset cols=\"20%,*\"><frame src=menu.html><frame src='/top.html'>"
        "</frameset>");
    ASSERT_TRUE(cols.built);
    ASSERT_TRUE(cols.laid_out);
    EXPECT_EQ(cols.boxes, (std::vector<Box>{{0, 0, 200, 300, kHost + "menu.html"},
                                            {200, 0, 400, 300, "http://host/top.html"}}));
    Layout rows = Frames(
        "<FRAMESET ROWS = \"120,*,60\"><FRAME SRC=a.html><frame src = b.html>"
        "<frame\nsrc=\"c.html\"></frameset>");
    EXPECT_EQ(rows.boxes, (std::vector<Box>{{0, 0, 400, 100, kHost + "a.html"},
                                            {0, 100, 400, 200, kHost + "b.html"},
                                            {0, 200, 400, 300, kHost + "c.html"}}));
}

// The inner frameset takes the second part of the outer one, x from 200 to 400, and its three rows
// of 100 stay within that column.
TEST(FrameTree, NestedFramesetIsDividedInsideItsColumn) {
    Layout nested = Frames(
        "<frameset cols=*,*><frame src=l.html><frameset rows=*,*,*>"
        "<frame src=a.html><frame src=b.html><frame src=c.html></frameset>"
        "</frameset>");
    ASSERT_TRUE(nested.laid_out);
    EXPECT_EQ(nested.boxes, (std::vector<Box>{{0, 0, 200, 300, kHost + "l.html"},
                                              {200, 0, 400, 100, kHost + "a.html"},
                                              {200, 100, 400, 200, kHost + "b.html"},
                                              {200, 200, 400, 300, kHost + "c.html"}}));
}

// Two columns are declared, so the third frame has no part to go to. The page is still accepted
// and yields two rectangles.
TEST(FrameTree, ExtraFrameIsIgnored) {
    Layout extra = Frames(
        "<frameset cols=*,*><frame src=a.html><frame src=b.html>"
        "<frame src=c.html></frameset>");
    ASSERT_TRUE(extra.laid_out);
    EXPECT_EQ(extra.boxes.size(), 2u);
}

// The second frameset follows the closed first one instead of being nested in it. It replaces the
// earlier division, so a.html and b.html vanish and the rows are 300 / 2 = 150 high.
TEST(FrameTree, LaterDeclarationDividesTheRootAgain) {
    Layout again = Frames(
        "<frameset cols=*,*><frame src=a.html><frame src=b.html></frameset>"
        "<frameset rows=*,*><frame src=c.html><frame src=d.html></frameset>");
    ASSERT_TRUE(again.laid_out);
    EXPECT_EQ(again.boxes, (std::vector<Box>{{0, 0, 400, 150, kHost + "c.html"},
                                             {0, 150, 400, 300, kHost + "d.html"}}));
}

TEST(FrameTree, Inconsistencies) {
    // In order: fewer frames than parts, a comment that never ends, a frame tag without its
    // closing bracket, an inner frameset with one of two rows filled, a script element left open
    // before the second frame, and an attribute quote never closed. Each must fail in the build
    // step.
    const char* cases[] = {
        "<frameset cols=*,*,*><frame src=a.html><frame src=b.html></frameset>",
        "<frameset cols=*,*><frame src=a.html><!-- unfinished",
        "<frameset cols=*,*><frame src=a.html><frame src=b.html",
        "<frameset cols=*,*><frame src=a.html><frameset rows=*,*><frame src=b.html></frameset>"
        "</frameset>",
        "<frameset cols=*,*><frame src=a.html><script><frame src=b.html></frameset>",
        "<frameset cols=\"*,*",
    };
    for (const char* html : cases) EXPECT_FALSE(Frames(html).built) << html;
}

// Having no frames is a success with an empty result, not an error. Framesets inside a finished
// comment or a closed script count as absent, while the unclosed script in the Inconsistencies
// test makes the build fail.
TEST(FrameTree, PagesWithoutFrames) {
    for (const char* html : {"<p>no frames here</p>", "<!-- <frameset cols=*,*> -->",
                             "<script><frameset cols=*,*></script>"}) {
        Layout none = Frames(html);
        EXPECT_TRUE(none.built) << html;
        EXPECT_TRUE(none.laid_out) << html;
        EXPECT_TRUE(none.boxes.empty()) << html;
    }
}

TEST(FrameTree, FramesInCommentsAndSkippedElementsDoNotCount) {
    // The only test that passes level 1; the others use 2. Were the commented frame counted,
    // x.html would take the first column and push a.html into the second.
    Layout c = Frames(
        "<frameset cols=*,*><!-- <frame src=x.html> --><frame src=a.html>"
        "<noframes>text</noframes><frame src=b.html></frameset>",
        1);
    EXPECT_EQ(c.boxes, (std::vector<Box>{{0, 0, 200, 300, kHost + "a.html"},
                                         {200, 0, 400, 300, kHost + "b.html"}}));
}

// One entry without a comma makes one part that covers the whole area, and a frameset with neither
// rows nor cols behaves the same way.
TEST(FrameTree, SingleRowFramesetHoldsItsFrame) {
    Layout single = Frames("<frameset rows=\"100%\"><frame src=only.html></frameset>");
    EXPECT_EQ(single.boxes, (std::vector<Box>{{0, 0, 400, 300, kHost + "only.html"}}));
    Layout plain = Frames("<frameset><frame src=only.html></frameset>");
    EXPECT_EQ(plain.boxes, single.boxes);
}

TEST(FrameTree, FrameWithoutSourceIsNotLaidOut) {
    // A frame tag without src= leaves its part unknown: the layout fails.
    Layout r = Frames("<frameset cols=*,*><frame name=x><frame src=b.html></frameset>");
    // The refusal already comes from the build step, so Frames() returns before LayoutFrames is
    // called. The valid second frame does not make up for the first.
    EXPECT_FALSE(r.built);
}

TEST(FrameTree, DeepNestingAndEndlessEntriesAreRefused) {
    std::string html;
    // Opens 10,000 framesets inside one another and closes none. The build has to return false for
    // this instead of running out of stack or memory.
    for (int i = 0; i < 10000; ++i) html += "<frameset cols=*,*>";
    EXPECT_FALSE(Frames(html).built);
    // One node per entry: a page of commas must be refused, not allocated.
    EXPECT_FALSE(Frames("<frameset cols=" + std::string(1000000, ',') + ">").built);
}

// With the utf8 flag set, the Japanese file names appear in the resolved URL byte for byte,
// without percent encoding.
TEST(FrameTree, Utf8FrameSource) {
    Layout u =
        Frames("<frameset cols=*,*><frame src=目次.html><frame src=本文.html></frameset>", 2, true);
    EXPECT_EQ(u.boxes, (std::vector<Box>{{0, 0, 200, 300, kHost + "目次.html"},
                                         {200, 0, 400, 300, kHost + "本文.html"}}));
}

TEST(FrameTree, ClickSelectsTheFrameUnderThePoint) {
    CFrameInfo root;
    ASSERT_TRUE(extract::BuildFrameTree(
        2, {"<frameset cols=*,*><frame src=l.html><frame src=r.html></frameset>", false},
        "http://host/dir/index.html", root));
    std::vector<CRectInfo> rects;
    ASSERT_TRUE(extract::LayoutFrames(root, {0, 0, 400, 300}, rects));
    // Rectangles include their left and top edges and exclude right and bottom. So x = 199 hits
    // the left frame and x = 200 the right one, while x = 400 or y = 300 lies outside. A null url
    // marks a point that must hit nothing.
    struct Case {
        int x, y;
        const char* url;
    } cases[] = {
        {0, 0, "l.html"},    {199, 299, "l.html"}, {200, 0, "r.html"}, {399, 150, "r.html"},
        {400, 150, nullptr}, {100, 300, nullptr},  {-1, 10, nullptr},
    };
    for (const Case& c : cases) {
        const CRectInfo* hit = extract::FrameAt(rects, c.x, c.y);
        if (!c.url) {
            EXPECT_EQ(hit, nullptr) << c.x << "," << c.y;
        } else {
            // ASSERT rather than EXPECT, because hit is dereferenced on the next line.
            ASSERT_NE(hit, nullptr) << c.x << "," << c.y;
            EXPECT_EQ(hit->frame->source_url, kHost + c.url);
        }
    }
    EXPECT_EQ(extract::FrameAt({}, 10, 10), nullptr);  // no frames: a click selects nothing
}

}  // namespace

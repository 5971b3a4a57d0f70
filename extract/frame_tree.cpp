/*
 * Turns a page's HTML into a tree of framesets and frames, the tree into preview rectangles, and a
 * point into the rectangle under it. BuildFrameTree walks to the first frameset, CountFrameset
 * gives it empty children, and FillFrames fills these in order, calling itself for nested
 * framesets. They advance one shared text position, so each step starts where the last one
 * stopped. The build fails when a frameset fills a different number of children than it declared.
 * Rectangles point into the tree and FrameAt's result points into the rectangle list, so neither
 * may change while such pointers are in use.
 */
#include "extract/frame_tree.h"

#include <cstdint>
#include <string_view>

#include "extract/url_resolve.h"

namespace extract {

namespace {

constexpr size_t kFillNameCapacity = 1000;
// Counted in bytes of the page's own encoding, before the conversion to UTF-8; a value of exactly
// 259 bytes still passes.
constexpr size_t kFrameSourceLimit = 259;

bool IsQuote(unsigned char c) {
    return c == '"' || c == '\'';
}

void SkipBlanks(size_t& pos, const HtmlText& text) {
    while (pos < text.size() && IsBlank(text.at(pos))) ++pos;
}

// Searches for "cols=" or "rows=" (blanks ignored, letters lowercased) and counts the
// entries of its value: 1 plus the commas up to the first quote, ">" or blank. Within a tag
// a ">" before the attribute gives one entry. The position then moves past the next ">".
// Answers the count, or -1 when the text ends first or the entries are too many. Sets the
// node's orientation.
int CountEntries(size_t& pos, const HtmlText& text, bool within_tag, CFrameInfo& node) {
    std::string_view target;
    size_t matched = 0;
    while (matched < 5) {
        if (pos >= text.size()) return -1;
        const unsigned char c = text.at(pos++);
        if (IsBlank(c)) continue;
        if (within_tag && c == '>') return 1;
        const char lower = ToLowerAscii(static_cast<char>(c));
        // The target is empty until the first "c" or "r", so matched > 0 must be tested before
        // indexing it. A mismatch that is itself a "c" or "r" starts a new match: in "cocols=" the
        // second "c" does.
        if (matched > 0 && lower == target[matched]) {
            ++matched;
        } else if (lower == 'c' || lower == 'r') {
            target = lower == 'c' ? "cols=" : "rows=";
            matched = 1;
        } else {
            matched = 0;
        }
    }
    node.orientation = target[0] == 'c' ? kFrameColumns : kFrameRows;
    SkipBlanks(pos, text);
    if (pos < text.size() && IsQuote(text.at(pos))) {
        ++pos;
        SkipBlanks(pos, text);
    }
    int entries = 1;
    for (; pos < text.size(); ++pos) {
        const unsigned char c = text.at(pos);
        if (IsQuote(c) || c == '>' || IsBlank(c)) break;
        // "50%,50%" has one comma and gives 2. The limit is checked while counting, before any
        // node exists: 255 commas give 256 entries and pass, one more gives -1.
        if (c == ',' && ++entries > kMaxFrameEntries) return -1;
    }
    if (pos >= text.size()) return -1;
    SkipPastTagEnd(pos, text);
    return entries;
}

// A frameset's tag: its entries become that many fresh children. -1 at the end of the text.
int CountFrameset(size_t& pos, const HtmlText& text, unsigned char name_end, bool within_tag,
                  CFrameInfo& node) {
    // With ">" as the name's end byte the tag is already over, so a search for the attribute would
    // run into the text behind it.
    const int entries =
        within_tag && name_end == '>' ? 1 : CountEntries(pos, text, within_tag, node);
    // Leaves before the kind and children change, so BuildFrameTree keeps its finished children
    // when no further division follows.
    if (entries < 0) return -1;
    node.kind = kFrameFrameset;
    // Destroys any earlier subtree of this node, and with it the frames that older rectangles
    // point to.
    node.children.clear();
    for (int i = 0; i < entries; ++i) node.children.push_back(std::make_unique<CFrameInfo>());
    return entries;
}

enum class SourceResult { Found, TagEnded, Broken };

// The value of "src=" in the rest of a frame tag (name_end: the byte after the tag name).
SourceResult ReadFrameSource(size_t& pos, const HtmlText& text, unsigned char name_end,
                             std::string& value) {
    if (name_end == '>') return SourceResult::TagEnded;
    constexpr std::string_view kSrc = "src=";
    size_t matched = 0;
    while (matched < kSrc.size()) {
        if (pos >= text.size()) return SourceResult::Broken;
        const unsigned char c = text.at(pos++);
        if (IsBlank(c)) continue;
        if (c == '>') return SourceResult::TagEnded;
        const char lower = ToLowerAscii(static_cast<char>(c));
        // A mismatching "s" counts as a new first letter, so "ssrc=" is still found.
        matched = lower == kSrc[matched] ? matched + 1 : (lower == 's' ? 1 : 0);
    }
    SkipBlanks(pos, text);
    if (pos < text.size() && IsQuote(text.at(pos))) ++pos;
    value.clear();
    while (pos < text.size()) {
        const unsigned char c = text.at(pos);
        // The opening quote is not remembered, so either kind ends the value. An empty quoted
        // value ends here at once and is still Found.
        if (IsQuote(c) || IsBlank(c) || c == '>') {
            SkipPastTagEnd(pos, text);
            return SourceResult::Found;
        }
        // Stepping by whole characters keeps the later bytes of a multi-byte character from being
        // tested as a quote, blank or ">".
        const size_t length = text.CharLength(pos);
        if (value.size() + length > kFrameSourceLimit) return SourceResult::Broken;
        value.append(text.bytes.substr(pos, length));
        pos += length;
    }
    return SourceResult::Broken;
}

// Walks to the next tag that is not skipped. Answers false at the end of the text or when
// a block cannot be finished (*broken then set). On true, pos is past the name's end byte.
struct TagWalker {
    const HtmlText& text;
    int level;
    size_t& pos;
    int& skip_mode;
    std::string name, closing_name;
    size_t name_capacity;
    unsigned char name_end = 0;
    bool broken = false;

    bool Next() {
        // The tag state is local, so each call starts outside a tag. After true, the caller must
        // move past the tag's end before calling again.
        TagBuffers buffers{&name, name_capacity, nullptr, 0, level};
        int in_tag = 0;
        while (pos < text.size()) {
            const unsigned char c = text.at(pos++);
            if (in_tag == 0) {
                in_tag = ReadTag(pos, text, skip_mode, buffers);
            } else if (skip_mode != kSkipNone) {
                if (!SkipBlock(pos, text, closing_name, skip_mode, level)) {
                    broken = true;
                    return false;
                }
                in_tag = 0;
            } else if (!CheckSkipElement(name, closing_name, skip_mode, level)) {
                name_end = c;
                return true;
            }
        }
        return false;
    }

    // Passes over the rest of the current tag.
    void SkipTag() {
        // When the name ended in ">", the position is already behind the tag, and skipping again
        // would swallow the following one.
        if (name_end != '>') SkipPastTagEnd(pos, text);
    }
};

}  // namespace

int FillFrames(int level, size_t& pos, const HtmlText& text, int& skip_mode, CFrameInfo& parent,
               const std::string& page_url, int depth) {
    if (depth > kMaxFrameDepth) return -1;
    TagWalker walker{text, level, pos, skip_mode, {}, {}, kFillNameCapacity};
    size_t current = 0;
    int count = 0;
    while (walker.Next()) {
        if (walker.name == "/frameset") {
            walker.SkipTag();
            return count;
        }
        if (walker.name == "frameset") {
            // A surplus frameset cannot just be passed over like a surplus frame: its own
            // "/frameset" would then be taken as the end of this one.
            if (current >= parent.children.size()) return -1;
            CFrameInfo& node = *parent.children[current];
            const int entries = CountFrameset(pos, text, walker.name_end, true, node);
            if (entries < 0) return -1;
            // For "cols=*,*" with a single frame inside, the call answers 1 against 2 entries, and
            // the whole build fails.
            if (FillFrames(level, pos, text, skip_mode, node, page_url, depth + 1) != entries) {
                return -1;
            }
            ++count;
            ++current;
        } else if (walker.name == "frame" && current < parent.children.size()) {
            CFrameInfo& node = *parent.children[current];
            node.kind = kFrameFrame;
            std::string value;
            switch (ReadFrameSource(pos, text, walker.name_end, value)) {
                case SourceResult::Broken:
                    return -1;
                // A frame without a source does not use up its place: the next frame or frameset
                // takes the same child. If none comes, the count falls short.
                case SourceResult::TagEnded:
                    break;
                case SourceResult::Found:
                    node.source_url = ResolveLink(page_url, text.ToUtf8(value));
                    ++count;
                    ++current;
                    break;
            }
        } else {
            walker.SkipTag();
        }
    }
    // The end of the text also closes a frameset, so a missing "/frameset" is accepted if its
    // children are all filled.
    return walker.broken ? -1 : count;
}

bool BuildFrameTree(int level, const HtmlText& text, const std::string& page_url,
                    CFrameInfo& root) {
    root = CFrameInfo{};
    size_t pos = 0;
    int skip_mode = kSkipNone;
    TagWalker walker{text, level, pos, skip_mode, {}, {}, kTagNameCapacity};
    while (walker.Next()) {
        if (walker.name != "frameset") {
            walker.SkipTag();
            continue;
        }
        int entries = CountFrameset(pos, text, walker.name_end, true, root);
        if (entries < 0) return false;
        // After the first frameset, every further "cols=" or "rows=" divides the root anew.
        while (entries >= 0) {
            if (FillFrames(level, pos, text, skip_mode, root, page_url) != entries) return false;
            // Outside a tag the name's end byte is not looked at, hence the 0. A result of -1 here
            // ends the loop without failing the build.
            entries = CountFrameset(pos, text, 0, false, root);
        }
        return true;
    }
    return !walker.broken;
}

namespace {

bool LayoutNode(const CFrameInfo& node, const CRectInfo& area, std::vector<CRectInfo>& rects) {
    const int64_t n = static_cast<int64_t>(node.children.size());
    for (int64_t k = 0; k < n; ++k) {
        CRectInfo part = area;
        if (node.orientation == kFrameRows) {
            // Both edges use the same formula, so neighbours share an edge without gap or overlap
            // and the last part ends at the area's edge. A height of 100 in 3 parts gives edges 0,
            // 33, 66 and 100. The 64-bit product cannot overflow as an int could.
            part.top = static_cast<int>(area.top + (int64_t{area.bottom} - area.top) * k / n);
            part.bottom =
                static_cast<int>(area.top + (int64_t{area.bottom} - area.top) * (k + 1) / n);
        } else {
            part.left = static_cast<int>(area.left + (int64_t{area.right} - area.left) * k / n);
            part.right =
                static_cast<int>(area.left + (int64_t{area.right} - area.left) * (k + 1) / n);
        }
        const CFrameInfo& child = *node.children[k];
        if (child.kind == kFrameFrameset) {
            if (!LayoutNode(child, part, rects)) return false;
        } else if (child.kind == kFrameFrame) {
            part.frame = &child;
            rects.push_back(part);
        } else {
            // A child nobody filled stops the layout; the rectangles added before it stay in the
            // list.
            return false;
        }
    }
    return true;
}

}  // namespace

bool LayoutFrames(const CFrameInfo& root, const CRectInfo& client, std::vector<CRectInfo>& rects) {
    rects.clear();
    CRectInfo area = client;
    area.frame = nullptr;
    return LayoutNode(root, area, rects);
}

const CRectInfo* FrameAt(const std::vector<CRectInfo>& rects, int x, int y) {
    for (const CRectInfo& r : rects) {
        // With edges 0, 33 and 66, x = 33 belongs to the second part only, and a rectangle of no
        // width or height holds no point.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return &r;
    }
    return nullptr;
}

}  // namespace extract

#pragma once
// The frame tree of a frameset page and its preview layout: every frameset divides its area
// into equal parts, whatever sizes its "cols=" or "rows=" gives. Runs on the UI thread.
#include <memory>
#include <string>
#include <vector>

#include "extract/html_scan.h"

namespace extract {

inline constexpr char kFatalAnalysisMessage[] =
    "HTMLの分析で致命的エラーが起きました\nこれ以上処理を続けることが出来ません";

// Kinds and orientations of a node.
inline constexpr int kFrameUnknown = -1, kFrameFrame = 0, kFrameFrameset = 1;
inline constexpr int kFrameColumns = 0, kFrameRows = 1;

class CFrameInfo {
public:
    int kind = kFrameUnknown;
    int orientation = kFrameUnknown;
    // A frameset's parts in order; the node owns them.
    std::vector<std::unique_ptr<CFrameInfo>> children;
    std::string source_url;  // a frame's resolved source, UTF-8
};

// One frame's rectangle in preview coordinates; frame points into the tree (not owned).
struct CRectInfo {
    int left = 0, top = 0, right = 0, bottom = 0;
    const CFrameInfo* frame = nullptr;
};

// Framesets nested deeper than this make the tree inconsistent (a page must not be able to
// exhaust the stack).
inline constexpr int kMaxFrameDepth = 64;
// More entries than this in one "cols="/"rows=" make the frameset inconsistent: no screen
// shows them, and a page of commas must not cost a node each.
inline constexpr int kMaxFrameEntries = 256;

// Rebuilds root from the first frameset of the text; frame sources are resolved against
// page_url. false after a fatal inconsistency (the caller shows kFatalAnalysisMessage).
// A page without a frameset gives true with root of kind kFrameUnknown.
bool BuildFrameTree(int level, const HtmlText& text, const std::string& page_url, CFrameInfo& root);

// Fills parent's children from the tags up to its "/frameset". Answers how many it filled,
// or -1 after an inconsistency.
int FillFrames(int level, size_t& pos, const HtmlText& text, int& skip_mode, CFrameInfo& parent,
               const std::string& page_url, int depth = 1);

// The rectangles of the frames for the client rectangle `client` (its frame is ignored).
// false when a part of a frameset is neither a frame nor a frameset.
bool LayoutFrames(const CFrameInfo& root, const CRectInfo& client, std::vector<CRectInfo>& rects);

// The frame a click at (x, y) selects: the first rectangle that holds the point, its left
// and top edges inside, its right and bottom edges outside. Null when none does.
const CRectInfo* FrameAt(const std::vector<CRectInfo>& rects, int x, int y);

}  // namespace extract

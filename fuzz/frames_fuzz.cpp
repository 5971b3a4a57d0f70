// The frame tree and its layout on any bytes, at every analysis level, read as Shift_JIS
// and as UTF-8: the rectangles of a laid-out tree tile part of the client area.
#include <string>
#include <vector>

#include "extract/frame_tree.h"
#include "fuzz/fuzz_support.h"
#include "platform/encoding.h"

using extract::CFrameInfo;
using extract::CRectInfo;
using extract::kFrameFrame;
using extract::kFrameFrameset;

namespace {

// The frames a layout must give: the frames of fully known framesets. -1 when a part is
// still unknown (the layout then fails).
long CountFrames(const CFrameInfo& node, int depth) {
    FUZZ_CHECK(depth <= extract::kMaxFrameDepth + 1);
    long frames = 0;
    for (const auto& child : node.children) {
        if (child->kind == kFrameFrame) {
            ++frames;
        } else if (child->kind == kFrameFrameset) {
            const long inner = CountFrames(*child, depth + 1);
            if (inner < 0) return -1;
            frames += inner;
        } else {
            return -1;
        }
    }
    return frames;
}

bool Overlap(const CRectInfo& a, const CRectInfo& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void CheckLayout(const CFrameInfo& root, const CRectInfo& client, bool utf8_out) {
    std::vector<CRectInfo> rects;
    const bool laid_out = extract::LayoutFrames(root, client, rects);
    const long frames = CountFrames(root, 1);
    FUZZ_CHECK(laid_out == (frames >= 0));
    if (!laid_out) return;
    FUZZ_CHECK(static_cast<long>(rects.size()) == frames);
    long long area = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const CRectInfo& r = rects[i];
        FUZZ_CHECK(r.frame != nullptr && r.frame->kind == kFrameFrame);
        if (utf8_out) FUZZ_CHECK(platform::IsValidUtf8(r.frame->source_url));
        FUZZ_CHECK(client.left <= r.left && r.left <= r.right && r.right <= client.right);
        FUZZ_CHECK(client.top <= r.top && r.top <= r.bottom && r.bottom <= client.bottom);
        area += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
        for (size_t j = 0; j < i && i < 256; ++j) FUZZ_CHECK(!Overlap(rects[j], r));
    }
    FUZZ_CHECK(area <=
               static_cast<long long>(client.right - client.left) * (client.bottom - client.top));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);
    for (bool utf8 : {false, true}) {
        const bool utf8_out = !utf8 || platform::IsValidUtf8(bytes);
        for (int level = extract::kLevelStrict; level <= extract::kLevelLoose; ++level) {
            CFrameInfo root;
            if (!extract::BuildFrameTree(level, {bytes, utf8}, fuzz::kPageUrl, root)) continue;
            CheckLayout(root, {0, 0, 400, 300}, utf8_out);
            CheckLayout(root, {7, 5, 9, 6}, utf8_out);
        }
    }
    return 0;
}

#pragma once
// The placement of the main view's controls for a client size: the list grows with the
// window, the buttons keep the sizes captured from the form and stay anchored to the right
// and bottom edges. Pixels; every division truncates toward zero.
#include <map>

namespace app {

struct LayoutSize {
    int w = 0;
    int h = 0;
};

struct LayoutRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const LayoutRect&) const = default;
};

// The sizes taken once from the form after its first update.
struct CapturedLayout {
    LayoutSize E;   // 1040: the right-hand button column, the bottom row's height
    LayoutSize CL;  // 1138 comment label
    LayoutSize CE;  // 1098 comment box
    LayoutSize SL;  // 1139 save-folder label
    LayoutSize SE;  // 1006 save-folder box
    LayoutSize BR;  // 1007 browse button
    LayoutSize CG;  // 1152 group of the run area
    LayoutSize HU;  // 1121 hang-up box
    LayoutSize ST;  // 1023 stop-on-error box
    LayoutSize GO;  // 1008, also Stop and Log
    LayoutSize FL;  // 1140, also 1141 and 1142
    LayoutSize PB;  // 1039 preferences button
};

// The scroll-bar arrow and edge heights the second column leaves room for, and how far a
// group box's contents keep from its top edge (below the caption and the frame) and from its
// bottom edge. The form's own group boxes take 14 and 0.
struct LayoutMetrics {
    int scroll_arrow = 16;
    int edge = 2;
    int group_top = kFormGroupTop;
    int group_bottom = 0;
    static constexpr int kFormGroupTop = 14;
};

struct MainLayout {
    std::map<int, LayoutRect> controls;  // by control number
    int column0 = 0, column1 = 0;        // widths of the list's "URL" and "NOTE" columns
};

MainLayout LayoutControls(int W, int H, const CapturedLayout& c, const LayoutMetrics& metrics);

// The smallest size the main window can be tracked to.
inline constexpr int kMinFrameWidth = 510, kMinFrameHeight = 430;

}  // namespace app

#include "app/ui/main_layout.h"

#include <algorithm>
#include <initializer_list>

namespace app {

namespace {

// Grows the group's rectangle down until it holds its contents above its bottom edge.
void Enclose(LayoutRect& group, std::initializer_list<LayoutRect> contents, int bottom) {
    int low = group.y + group.h;
    for (const LayoutRect& c : contents) low = std::max(low, c.y + c.h + bottom);
    group.h = low - group.y;
}

}  // namespace

MainLayout LayoutControls(int W, int H, const CapturedLayout& c, const LayoutMetrics& metrics) {
    MainLayout out;
    auto& r = out.controls;
    // A caption taller than the form's takes D more above each group's contents: the groups
    // reach up by D (into the margin above the upper one and the gap between them), and the
    // contents stay where the form puts them.
    const int D = std::max(0, metrics.group_top - LayoutMetrics::kFormGroupTop);
    const int Dt = std::min(D, 8);  // the margin above the upper group

    // Upper block: the list and its right-hand column, the folder row below the list.
    const int Hg = H - c.PB.h - c.CG.h - 36;
    const int Lw = W - c.E.w - 32;
    const int Lh = Hg - 2 * c.BR.h - 12;
    const int Xr = W - c.E.w - 14;
    const int Yl = 24 + D - Dt;
    r[1132] = {8, 8 - Dt, W - 16, Hg + Dt};
    r[1041] = {16, Yl, Lw, Lh - (D - Dt)};
    r[1040] = {Xr, Yl, c.E.w, c.E.h};
    r[1180] = {Xr, Yl + c.E.h + 4, c.E.w, c.E.h};
    r[1054] = {Xr, Yl + 2 * c.E.h + 8, c.E.w, c.E.h};
    r[1043] = {Xr, Yl + 3 * c.E.h + 12, c.E.w, c.E.h};
    r[1138] = {Xr, Yl + 4 * c.E.h + 16, c.CL.w, c.CL.h};
    r[1098] = {Xr, Yl + 4 * c.E.h + c.CL.h + 20, c.CE.w, c.CE.h};
    r[1139] = {15, Lh + 28, c.SL.w, c.SL.h};
    r[1006] = {15, Lh + c.SL.h + 32, W - c.BR.w - 39, c.SE.h};
    r[1007] = {W - c.BR.w - 16, Lh + c.SL.h + 28, c.BR.w, c.BR.h};
    Enclose(r[1132], {r[1006], r[1007]}, metrics.group_bottom);
    out.column0 = Lw * 7 / 11;
    out.column1 = Lw * 4 / 11 - (metrics.scroll_arrow + 2 * metrics.edge);

    // Run area.
    const int Yc = H - c.PB.h - c.CG.h - 16;
    const int Yr = Yc + 16;
    const int Cw = std::max(c.HU.w, c.ST.w);
    r[1152] = {8, Yc - D, W - 16, c.CG.h + D};
    r[1121] = {16, Yc + 14, c.HU.w, c.HU.h};
    r[1023] = {16, Yr + c.HU.h, c.ST.w, c.ST.h};
    r[1008] = {Cw + 24, Yr, c.GO.w, c.GO.h};
    r[1011] = {Cw + c.GO.w + 32, Yr, c.GO.w, c.GO.h};
    r[1019] = {Cw + 2 * c.GO.w + 40, Yr, c.GO.w, c.GO.h};

    // Progress rows: three thread columns, the total row and the status line.
    const int Y1 = Yr + c.HU.h + c.ST.h + 2;
    const int Y2 = Y1 + c.FL.h + 2;
    const int Y3 = Y2 + c.FL.h + 2;
    const int X0 = c.FL.w + 20;
    const int M = (W - c.FL.w - 36) / 3;
    const int N = M / 3 - 2;
    const int K = W - c.FL.w - 34;
    r[1140] = {16, Y1, c.FL.w, c.FL.h};
    r[1141] = {16, Y2, c.FL.w, c.FL.h};
    r[1142] = {16, Y3, c.FL.w, c.FL.h};
    const int labels[] = {1128, 1134, 1136};
    const int bars[] = {1129, 1135, 1137};
    for (int k = 0; k < 3; ++k) {
        r[labels[k]] = {X0 + k * M, Y1, N, c.FL.h};
        r[bars[k]] = {X0 + k * M + N + 2, Y1, M - N - 4, c.FL.h};
    }
    r[1009] = {X0, Y2, K / 4 - 2, c.FL.h};
    r[1004] = {X0 + K / 4, Y2, 3 * K / 4 - 2, c.FL.h};
    r[1013] = {X0, Y3, K, c.FL.h};
    Enclose(r[1152], {r[1013]}, metrics.group_bottom);

    // Bottom row of four buttons.
    const int Yb = H - c.PB.h - 8;
    const int P = (W - 20) / 4;
    r[1039] = {8, Yb, P - 8, c.E.h};
    r[1093] = {P + 8, Yb, P - 8, c.E.h};
    r[1151] = {2 * P + 8, Yb, P - 8, c.E.h};
    r[1150] = {W - 4 - P, Yb, P - 8, c.E.h};
    return out;
}

}  // namespace app

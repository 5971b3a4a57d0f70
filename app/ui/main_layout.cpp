#include "app/ui/main_layout.h"

#include <algorithm>

namespace app {

MainLayout LayoutControls(int W, int H, const CapturedLayout& c, const LayoutMetrics& metrics) {
    MainLayout out;
    auto& r = out.controls;

    // Upper block: the list and its right-hand column, the folder row below the list.
    const int Hg = H - c.PB.h - c.CG.h - 36;
    const int Lw = W - c.E.w - 32;
    const int Lh = Hg - 2 * c.BR.h - 12;
    const int Xr = W - c.E.w - 14;
    r[1132] = {8, 8, W - 16, Hg};
    r[1041] = {16, 24, Lw, Lh};
    r[1040] = {Xr, 24, c.E.w, c.E.h};
    r[1180] = {Xr, c.E.h + 28, c.E.w, c.E.h};
    r[1054] = {Xr, 2 * c.E.h + 32, c.E.w, c.E.h};
    r[1043] = {Xr, 3 * c.E.h + 36, c.E.w, c.E.h};
    r[1138] = {Xr, 4 * c.E.h + 40, c.CL.w, c.CL.h};
    r[1098] = {Xr, 4 * c.E.h + c.CL.h + 44, c.CE.w, c.CE.h};
    r[1139] = {15, Lh + 28, c.SL.w, c.SL.h};
    r[1006] = {15, Lh + c.SL.h + 32, W - c.BR.w - 39, c.SE.h};
    r[1007] = {W - c.BR.w - 16, Lh + c.SL.h + 28, c.BR.w, c.BR.h};
    out.column0 = Lw * 7 / 11;
    out.column1 = Lw * 4 / 11 - (metrics.scroll_arrow + 2 * metrics.edge);

    // Run area.
    const int Yc = H - c.PB.h - c.CG.h - 16;
    const int Yr = Yc + 16;
    const int Cw = std::max(c.HU.w, c.ST.w);
    r[1152] = {8, Yc, W - 16, c.CG.h};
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

#include "app/ui/main_layout.h"

#include <gtest/gtest.h>

using app::CapturedLayout;
using app::LayoutMetrics;
using app::LayoutRect;
using app::MainLayout;

namespace {

CapturedLayout Sizes() {
    CapturedLayout c;
    c.E = {100, 24};
    c.CL = {60, 16};
    c.CE = {100, 22};
    c.SL = {100, 16};
    c.SE = {300, 22};
    c.BR = {80, 24};
    c.CG = {480, 110};
    c.HU = {200, 20};
    c.ST = {180, 20};
    c.GO = {70, 26};
    c.FL = {40, 16};
    c.PB = {100, 24};
    return c;
}

const LayoutMetrics kMetrics{16, 2};

TEST(MainLayout, PlacesTheFormAtOneSize) {
    const MainLayout l = LayoutControls(600, 480, Sizes(), kMetrics);
    const auto& r = l.controls;
    // Hg = 480 - 24 - 110 - 36 = 310; Lw = 600 - 100 - 32 = 468; Lh = 310 - 48 - 12 = 250.
    // The group reaches down to hold the folder box (ending at 250 + 16 + 32 + 22 = 320).
    EXPECT_EQ(r.at(1132), (LayoutRect{8, 8, 584, 312}));
    EXPECT_EQ(r.at(1041), (LayoutRect{16, 24, 468, 250}));
    EXPECT_EQ(r.at(1054), (LayoutRect{486, 80, 100, 24}));
    EXPECT_EQ(r.at(1098), (LayoutRect{486, 24 * 4 + 16 + 44, 100, 22}));
    EXPECT_EQ(r.at(1006), (LayoutRect{15, 250 + 16 + 32, 600 - 80 - 39, 22}));
    EXPECT_EQ(r.at(1007), (LayoutRect{600 - 80 - 16, 250 + 16 + 28, 80, 24}));
    // Yc = 480 - 24 - 110 - 16 = 330, Yr = 346, Cw = 200.
    EXPECT_EQ(r.at(1152), (LayoutRect{8, 330, 584, 110}));
    EXPECT_EQ(r.at(1019), (LayoutRect{200 + 140 + 40, 346, 70, 26}));
    // M = (600 - 40 - 36) / 3 = 174, N = 56, K = 526; Y1 = 346 + 40 + 2 = 388.
    EXPECT_EQ(r.at(1136), (LayoutRect{60 + 348, 388, 56, 16}));
    EXPECT_EQ(r.at(1137), (LayoutRect{60 + 348 + 58, 388, 174 - 56 - 4, 16}));
    EXPECT_EQ(r.at(1009), (LayoutRect{60, 406, 526 / 4 - 2, 16}));
    EXPECT_EQ(r.at(1004), (LayoutRect{60 + 131, 406, 3 * 526 / 4 - 2, 16}));
    EXPECT_EQ(r.at(1013), (LayoutRect{60, 424, 526, 16}));
    // P = 145; Yb = 448.
    EXPECT_EQ(r.at(1150), (LayoutRect{600 - 4 - 145, 448, 137, 24}));
    EXPECT_EQ(l.column0, 468 * 7 / 11);
    EXPECT_EQ(l.column1, 468 * 4 / 11 - 20);
}

TEST(MainLayout, WiderWindowGrowsTheListAndMovesTheRightColumn) {
    const MainLayout a = LayoutControls(600, 480, Sizes(), kMetrics);
    const MainLayout b = LayoutControls(700, 480, Sizes(), kMetrics);
    auto dx = [&](int id) { return b.controls.at(id).x - a.controls.at(id).x; };
    auto dw = [&](int id) { return b.controls.at(id).w - a.controls.at(id).w; };
    for (int id : {1041, 1132, 1152, 1006}) EXPECT_EQ(dw(id), 100) << id;
    for (int id : {1040, 1180, 1054, 1043, 1007}) EXPECT_EQ(dx(id), 100) << id;
    // The thread column step grows by 33 or 34, as the truncation falls.
    const int step_a = a.controls.at(1134).x - a.controls.at(1128).x;
    const int step_b = b.controls.at(1134).x - b.controls.at(1128).x;
    EXPECT_TRUE(step_b - step_a == 33 || step_b - step_a == 34) << step_b - step_a;
}

TEST(MainLayout, TallerWindowMovesTheRunAreaDown) {
    const MainLayout a = LayoutControls(600, 480, Sizes(), kMetrics);
    const MainLayout b = LayoutControls(600, 557, Sizes(), kMetrics);
    for (int id : {1152, 1121, 1023, 1008, 1140, 1013, 1039, 1150}) {
        EXPECT_EQ(b.controls.at(id).y - a.controls.at(id).y, 77) << id;
    }
    EXPECT_EQ(b.controls.at(1041).h - a.controls.at(1041).h, 77);
    EXPECT_EQ(b.controls.at(1040), a.controls.at(1040));
}

// A caption taller than the form's: the groups reach up for it, their contents stay, and
// the upper group holds the folder box above its bottom frame.
TEST(MainLayout, GroupsMakeRoomForTheirCaptionsAndFrames) {
    const MainLayout a = LayoutControls(600, 480, Sizes(), kMetrics);
    LayoutMetrics tall = kMetrics;
    tall.group_top = 22;
    tall.group_bottom = 4;
    const MainLayout b = LayoutControls(600, 480, Sizes(), tall);
    EXPECT_EQ(b.controls.at(1132), (LayoutRect{8, 0, 584, 250 + 16 + 32 + 22 + 4}));
    // The run group also holds the status line (424 to 440) above its bottom frame.
    EXPECT_EQ(b.controls.at(1152), (LayoutRect{8, 330 - 8, 584, 440 + 4 - 322}));
    for (const auto& [id, r] : a.controls) {
        if (id != 1132 && id != 1152) {
            EXPECT_EQ(b.controls.at(id), r) << id;
        }
    }
}

}  // namespace

// The main window as drawn at its default and its minimum size: everything inside the window
// and the screen, no control over another, group frames and captions clear of their contents,
// byte counters readable at any size, and the log viewer exactly over the window.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QScreen>

#include "app/ui/main_layout.h"
#include "engine/ui/byte_count_label.h"
#include "engine/ui/log_viewer.h"
#include "platform/ui/group_box.h"
#include "tests/ui/ui_support.h"

namespace {

using engine::ByteCountInUnit;
using engine::CLogViewDlg;
using engine::SaveFileRequest;
using platform::ControlId;
using ui_test::ProgramTest;

// Twenty digits, the longest decimal text a uint64_t count can need.
constexpr const char* kLargest = "18446744073709551615";  // 2^64 - 1

// Every test calls Start() before it uses Sizes(), ShowAt() or Controls(), because frame() and
// view() dereference what the started program holds.
class WindowGeometry : public ProgramTest {
protected:
    // The sizes a user meets first: a first start's, and the smallest the frame allows.
    std::vector<QSize> Sizes() {
        // The first entry is the frame's size at the moment of the call. The tests' range-for
        // evaluates Sizes() once, before the first ShowAt(), so it is still the size the program
        // started with.
        return {frame().size(), QSize(app::kMinFrameWidth, app::kMinFrameHeight)};
    }
    void ShowAt(QSize size) {
        frame().resize(size);
        // Lets pending resize and layout events run, so that geometry read afterwards belongs to
        // the new size.
        QApplication::processEvents();
    }
    // The view's shown controls, group boxes apart.
    std::vector<QWidget*> Controls(bool groups) {
        std::vector<QWidget*> out;
        // Direct children only: the inner parts of a composite control lie over their parent and
        // would count as overlaps.
        for (QWidget* w : view().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (ControlId(w) < 0 || !w->isVisible()) continue;
            // With groups true only the group boxes pass, with false only the rest.
            if ((qobject_cast<QGroupBox*>(w) != nullptr) == groups) out.push_back(w);
        }
        return out;
    }
};

TEST_F(WindowGeometry, EveryControlInsideNoneOverAnother) {
    ASSERT_TRUE(Start());
    frame().show();
    const QRect screen = frame().screen()->availableGeometry();
    for (QSize size : Sizes()) {
        ShowAt(size);
        EXPECT_EQ(frame().size(), size);
        // frameGeometry() includes the window manager's decoration, and availableGeometry() leaves
        // out panels and docks, so the whole window has to fit the usable area.
        EXPECT_TRUE(screen.contains(frame().frameGeometry())) << size.width();
        const std::vector<QWidget*> controls = Controls(false);
        for (QWidget* a : controls) {
            EXPECT_TRUE(view().rect().contains(a->geometry()))
                << ControlId(a) << " at " << size.width();
            for (QWidget* b : controls) {
                // Comparing the pointers takes each pair once and skips a control against itself,
                // which would always intersect.
                if (a < b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << ControlId(a) << " over " << ControlId(b) << " at " << size.width();
                }
            }
        }
    }
}

TEST_F(WindowGeometry, GroupFramesAndCaptionsClearOfTheirContents) {
    ASSERT_TRUE(Start());
    frame().show();
    for (QSize size : Sizes()) {
        ShowAt(size);
        for (QWidget* w : Controls(true)) {
            auto* group = static_cast<QGroupBox*>(w);
            // The contents rectangle is moved by the group's position because the controls are
            // siblings of the group, not its children: their geometry is in the view's
            // coordinates.
            const QRect inside = platform::GroupBoxContents(group).translated(group->pos());
            int held = 0;
            for (QWidget* c : Controls(false)) {
                // Belonging is decided by position alone. A control that touches the group's outer
                // rectangle counts as held and must then lie wholly within the contents, so one
                // that crosses the frame or caption fails.
                if (!c->geometry().intersects(group->geometry())) continue;
                ++held;
                EXPECT_TRUE(inside.contains(c->geometry()))
                    << ControlId(c) << " crosses group " << ControlId(group) << " at "
                    << size.width();
            }
            // Keeps the loop from passing with nothing checked: at least six controls must have
            // been found in each group.
            EXPECT_GT(held, 5) << ControlId(group);
        }
        EXPECT_FALSE(Control(1132)->geometry().intersects(Control(1152)->geometry()));
    }
}

TEST_F(WindowGeometry, ByteCountersReadableUpToTheLargestSize) {
    ASSERT_TRUE(Start());
    frame().show();
    for (QSize size : Sizes()) {
        ShowAt(size);
        // Set again after each resize. Worker 0 gets the widest count, the others a count padded
        // with leading spaces, which must be gone when 1134 is read back as "2048" below.
        for (int k = 0; k < 3; ++k) view().SetWorkerBytes(k, k == 0 ? kLargest : "    2048");
        for (int id : {1128, 1134, 1136}) {
            auto* label = Control<QLabel>(id);
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width())
                << id << " at " << size.width();
        }
        // In the first unit it fits in.
        bool in_a_unit = false;
        // Which unit fits depends on the font and the width, so any of the seven forms is accepted
        // here; the width check above rules out one that is too long.
        for (int power = 0; power <= 6; ++power) {
            in_a_unit = in_a_unit || Text(1128) == ByteCountInUnit(UINT64_MAX, power);
        }
        EXPECT_TRUE(in_a_unit) << Text(1128);
        EXPECT_EQ(Text(1134), "2048");
    }
    // Made wide enough, the count shows whole again.
    frame().resize(2400, 600);
    // No bytes are set after this resize, so the label must have kept the full count and chosen
    // its text anew from the width.
    QApplication::processEvents();
    EXPECT_EQ(Text(1128), kLargest);
}

// The list's count, centred below the buttons, shows a million rows whole.
TEST_F(WindowGeometry, TheCountOfAMillionRowsShowsWhole) {
    ASSERT_TRUE(Start());
    frame().show();
    auto* label = Control<QLabel>(1043);
    for (QSize size : Sizes()) {
        ShowAt(size);
        // The text is put straight into the label, which spares the test a million real rows.
        label->setText(engine::CUrlListCtrl::CountText(1000000, 1000000));
        EXPECT_EQ(Text(1043), "総数 = 1000000/1000000");
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << size.width();
    }
}

TEST(ByteCountInUnit, RoundsToTheUnit) {
    // Halves round up: 1535 / 1024 is 1.499 and gives 1KB, 1536 / 1024 is 1.5 and gives 2KB.
    // 123456789 / 1048576 is about 117.7, so 118MB. UINT64_MAX is just under 16 * 2^60 and 16384 *
    // 2^50; adding half a unit to it in 64 bits would wrap around and give 0.
    const struct {
        uint64_t bytes;
        int power;
        const char* text;
    } cases[] = {
        {99999999, 0, "99999999"}, {1535, 1, "1KB"},        {1536, 1, "2KB"},
        {123456789, 2, "118MB"},   {UINT64_MAX, 6, "16EB"}, {UINT64_MAX, 5, "16384PB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteCountInUnit(c.bytes, c.power), c.text) << c.bytes;
}

// The log command's viewer covers the frame, and its save chooser opens in the save folder.
TEST_F(WindowGeometry, LogViewerCoversTheFrameAndSavesIntoTheSaveFolder) {
    ASSERT_TRUE(Start());
    testing_support::TempDir save;
    Control<QLineEdit>(1006)->setText(QString::fromStdString(save.str()));
    frame().show();
    for (QSize size : Sizes()) {
        ShowAt(size);
        QRect covered;
        SaveFileRequest asked;
        // Set up before OnLog(), which runs the viewer as a modal: the lambda acts while the
        // viewer is open and carries its geometry and the chooser's request out through the
        // captured locals.
        dialog_test::AnswerNextModal([&](QWidget* w) {
            auto* viewer = dynamic_cast<CLogViewDlg*>(w);
            ASSERT_NE(viewer, nullptr);
            covered = viewer->frameGeometry();
            viewer->chooser = [&](QWidget*, const SaveFileRequest& r) {
                asked = r;
                // A null string is what Qt's own file dialog returns on cancel, so the request is
                // recorded without a file being picked.
                return QString();
            };
            viewer->Save();
            viewer->reject();
        });
        view().OnLog();
        EXPECT_EQ(covered, frame().frameGeometry()) << size.width();
        EXPECT_EQ(asked.start.toStdString(), save.str() + "/*.log");
    }
}

}  // namespace

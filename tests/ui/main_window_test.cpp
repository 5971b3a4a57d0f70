// The main window: its controls by number, the enabling rules, the count, the list's
// context menu and clipboard, closing, placement, layout and the reserve-set steps.
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "app/ui/main_layout.h"
#include "app/ui/sound.h"
#include "platform/registry.h"
#include "tests/ui/accessible_names.h"
#include "tests/ui/ui_support.h"

using app::CRakudaApp;
using app::kMinFrameHeight;
using app::kMinFrameWidth;
using app::kSoundComplete;
using app::kSoundError;
using app::MainLayout;
using app::PlacementFrom;
using app::RegisteredSoundFile;
using app::RegisterSoundEvents;
using app::StartOptions;
using engine::CUrlListCtrl;
using engine::DownloadView;
using settings::AppSectionKey;
using settings::SettingsRect;

namespace {

using ui_test::ProgramTest;

// One expected control: the number it is looked up by and the caption it must show. With a null
// text the loop checks just that the control exists, because a list, a progress bar or an edit box
// has no fixed caption to compare.
struct ControlCase {
    int id;
    const char* text;  // nullptr: a control without a text of its own
};

// The captions are compared as UTF-8 bytes, including the ampersand that marks the Alt letter and
// the half-width katakana of some labels. Replacing ﾌｧｲﾙ with its full-width form here would make
// the comparison fail, although it reads the same.
const ControlCase kControls[] = {
    {1132, nullptr},  // group: its title, below
    {1041, nullptr},
    {1040, "HTMLより抽出(&E)"},
    {1180, "手動による設定(&M)"},
    {1054, "クリア(&L)"},
    {1043, nullptr},
    {1138, "コメント："},
    {1098, nullptr},
    {1139, "保存ディレクトリ："},
    {1006, nullptr},
    {1007, "参照(&R)..."},
    {1152, nullptr},
    {1121, "実行後ﾀﾞｲｱﾙｱｯﾌﾟを切断する(&U)"},
    {1023, "エラーが起きたら即停止(&S)"},
    {1008, "実行(&G)"},
    {1011, "中断(&B)"},
    {1019, "ログ表示(&O)..."},
    {1140, "ﾌｧｲﾙ:"},
    {1128, nullptr},
    {1134, nullptr},
    {1136, nullptr},
    {1129, nullptr},
    {1135, nullptr},
    {1137, nullptr},
    {1141, "ﾄｰﾀﾙ:"},
    {1009, nullptr},
    {1004, nullptr},
    {1142, "ｽﾃｰﾀｽ:"},
    {1013, nullptr},
    {1039, "設定(&P)..."},
    {1093, "予約セット(&Y)..."},
    {1151, "ヘルプ(&H)"},
    {1150, "閉じる(&C)"},
};

TEST_F(ProgramTest, EveryControlByNumberWithTextAndTip) {
    ASSERT_TRUE(Start());
    for (const ControlCase& c : kControls) {
        QWidget* w = Control(c.id);
        // A missing number ends the test here. The group title and tool tip checks further down
        // dereference their controls without asking again, and rely on each of their numbers also
        // being in kControls.
        ASSERT_NE(w, nullptr) << c.id;
        if (c.text) {
            EXPECT_EQ(Text(c.id), c.text) << c.id;
        }
    }
    EXPECT_EQ(Control<QGroupBox>(1132)->title().toStdString(), "ダウンロードの設定");
    EXPECT_EQ(Control<QGroupBox>(1152)->title().toStdString(), "通信状況");
    // The tips are compared in full. The entry for 1150 is an empty string, so the close button
    // must have no tip at all. Controls absent from this table, such as the labels and the
    // progress bars, are not checked for one.
    const std::pair<int, const char*> tips[] = {
        {1041, "ダウンロード予定のファイルの一覧です"},
        {1054, "ダウンロード予定ファイルをすべて消去します"},
        {1180, "手動によりダウンロードするファイルを設定できます"},
        {1040, "指定されたURLのHTMLファイルよりダウンロード予定ファイルを抽出できます"},
        {1098, "ログファイルに書き込むコメントを入力します"},
        {1006, "ダウンロードしたファイルを保存するディレクトリを指定してください"},
        {1007, "保存するディレクトリを一覧から選択できます"},
        {1121, "ダウンロード実行後正常・異常関係なくダイアルアップ接続を切断します"},
        {1023,
         "致命的エラー以外のエラーが発生した時に予定ファイルを残したままダウンロードを"
         "停止するかどうかを指定できます"},
        {1008, "ダウンロードを開始します"},
        {1011, "ダウンロードを中止します"},
        {1019, "ダウンロード結果のログを表示します"},
        {1039, "起動直後のデフォルト値やアプリケーションの動作などを設定できます"},
        {1093, "予約リストの編集が出来ます"},
        {1150, ""},
        {1151, "ヘルプの表示"},
    };
    for (auto [id, tip] : tips) EXPECT_EQ(Control(id)->toolTip().toStdString(), tip) << id;
    EXPECT_EQ(frame().windowTitle().toStdString(), "ラクダ便 - Rakuda");
    // The count reads ticked rows, then all rows, so a fresh window with an empty list shows 0/0.
    EXPECT_EQ(Text(1043), "総数 = 0/0");
    EXPECT_EQ(list().model()->headerData(0, Qt::Horizontal).toString().toStdString(), "URL");
    EXPECT_EQ(list().model()->headerData(1, Qt::Horizontal).toString().toStdString(), "NOTE");
}

// No run is on here, so the setters must show their values at once: nothing between the writes and
// the checks lets the event loop run.
TEST_F(ProgramTest, ProgressFieldsReachTheirControls) {
    ASSERT_TRUE(Start());
    DownloadView& v = view();
    const int labels[] = {1128, 1134, 1136};
    const int bars[] = {1129, 1135, 1137};
    // The three workers get different values, and all are written before any is read back. Worker
    // 0 gets "2048/0" and 10 percent, worker 2 gets "2048/2" and 30 percent, so a value that lands
    // in another worker's control shows up as a mismatch.
    for (int worker = 0; worker < 3; ++worker) {
        v.SetWorkerBytes(worker, "2048/" + std::to_string(worker));
        v.SetWorkerPercent(worker, 10 * (worker + 1));
    }
    for (int worker = 0; worker < 3; ++worker) {
        EXPECT_EQ(Text(labels[worker]), "2048/" + std::to_string(worker));
        EXPECT_EQ(Control<QProgressBar>(bars[worker])->value(), 10 * (worker + 1));
    }
    v.SetCountText("2/5");
    v.SetOverallRange(5);
    v.SetOverallPosition(2);
    v.SetStatusText("接続中");
    v.SetFrameTitle("a.bin - Rakuda");
    EXPECT_EQ(Text(1009), "2/5");
    EXPECT_EQ(Control<QProgressBar>(1004)->maximum(), 5);
    EXPECT_EQ(Control<QProgressBar>(1004)->value(), 2);
    EXPECT_EQ(Text(1013), "接続中");
    EXPECT_EQ(frame().windowTitle().toStdString(), "a.bin - Rakuda");
}

// During a run the handler only records: the timer paints the latest values, about 20 times
// a second, and the end of the run paints what is left at once.
TEST_F(ProgramTest, DuringARunProgressIsPaintedByTheTimer) {
    ASSERT_TRUE(Start());
    DownloadView& v = view();
    // Written before the run flag is set, so it is painted immediately and gives the later checks
    // a known old text to find still in place.
    v.SetStatusText("前");
    app.state().Downloading = true;
    // The whole burst of 101 updates runs without returning to the event loop, so no timer can
    // fire in the middle of it. What is painted later must be the last value, 100, and not one
    // from along the way.
    for (int n = 0; n <= 100; ++n) {
        v.SetWorkerBytes(1, std::to_string(n));
        v.SetWorkerPercent(1, n);
    }
    v.SetStatusText("接続中");
    // Still no event loop pass since the writes: the label is empty, the bar is at 0 and the
    // status keeps its old text, which shows that the setters themselves painted nothing.
    EXPECT_EQ(Text(1134), "");
    EXPECT_EQ(Control<QProgressBar>(1135)->value(), 0);
    EXPECT_EQ(Text(1013), "前");
    // QTRY_* would return from the test on a failure and let it pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(1013) == "接続中"; }, 1000));
    EXPECT_EQ(Text(1134), "100");
    EXPECT_EQ(Control<QProgressBar>(1135)->value(), 100);
    // The text is set while the run flag is still on, so it is merely recorded. The flag is then
    // cleared and the controls are enabled, and the text must be there with no event loop pass
    // between, so the timer cannot have painted it.
    v.SetStatusText("終了");
    app.state().Downloading = false;
    v.EnableControls(true);
    EXPECT_EQ(Text(1013), "終了");
}

// A screen reader names every control of the view (a field by its label) and reads the
// progress bars' values.
TEST_F(ProgramTest, EveryControlHasAnAccessibleName) {
    ASSERT_TRUE(Start());
    frame().show();
    EXPECT_EQ(dialog_test::UnnamedControls(&view()), std::vector<int>{});
    EXPECT_EQ(dialog_test::AccessibleName(Control(1098)), "コメント：");
    EXPECT_EQ(dialog_test::AccessibleName(Control(1006)), "保存ディレクトリ：");
    // A bar has no caption, and the one label ﾌｧｲﾙ: serves three of them, so the names carry a
    // number from 1 to 3 to tell the workers apart.
    const std::pair<int, const char*> bars[] = {
        {1129, "ﾌｧｲﾙ 1"}, {1135, "ﾌｧｲﾙ 2"}, {1137, "ﾌｧｲﾙ 3"}, {1004, "ﾄｰﾀﾙ"}};
    for (const auto& [id, name] : bars) EXPECT_EQ(dialog_test::AccessibleName(Control(id)), name);
    view().SetOverallRange(10);
    view().SetOverallPosition(7);
    view().SetWorkerPercent(1, 42);
    // Reads a bar's value the way a screen reader does, through the accessibility interface and
    // not through QProgressBar. A control that offers no value interface gives -1, which matches
    // neither expected number and fails the check without a null dereference.
    auto value = [&](int id) {
        QAccessibleValueInterface* v =
            QAccessible::queryAccessibleInterface(Control(id))->valueInterface();
        return v ? v->currentValue().toInt() : -1;
    };
    EXPECT_EQ(value(1004), 7);
    EXPECT_EQ(value(1135), 42);
}

// The setting is applied when OnUpdate runs, so each change is followed by that call. Switching
// back on must bring the tip back, so switching off may not lose the text for good.
TEST_F(ProgramTest, ToolTipsFollowTheSetting) {
    ASSERT_TRUE(Start());
    app.settings().UseToolHint = 0;
    view().OnUpdate();
    EXPECT_TRUE(Control(1008)->toolTip().isEmpty());
    app.settings().UseToolHint = 1;
    view().OnUpdate();
    EXPECT_FALSE(Control(1008)->toolTip().isEmpty());
}

// One row of the enabling table. The flag automatic goes into the application state, and idle is
// what EnableControls is given. A control number left out of all three lists is simply not checked
// in that case, so an omission says nothing about its state.
struct EnableCase {
    bool automatic;
    bool idle;
    std::vector<int> enabled, disabled, hidden;
};

TEST_F(ProgramTest, EnablingByModeAndRun) {
    ASSERT_TRUE(Start());
    app.settings().CommentInLog = 1;
    // The reserve list (1093) can be opened during a run too; its run command refuses then.
    const EnableCase cases[] = {
        {false,
         true,
         {1040, 1180, 1098, 1006, 1007, 1023, 1008, 1019, 1150, 1054, 1151, 1039, 1093},
         {1011, 1121},
         {}},
        {false,
         false,
         {1011, 1093},
         {1040, 1180, 1098, 1006, 1007, 1023, 1008, 1019, 1150, 1054, 1039},
         {}},
        {true,
         true,
         {1008, 1019, 1150},
         {1098, 1006, 1121, 1023, 1011},
         {1040, 1180, 1054, 1007, 1039, 1093, 1151}},
        {true, false, {1011}, {1008, 1019, 1150}, {1040, 1054, 1007}},
    };
    // All four cases run on the same window, one after another, so each call to EnableControls
    // must set the state in full and not build on what the case before it left behind.
    for (const EnableCase& c : cases) {
        app.state().AutoRunMode = c.automatic;
        view().EnableControls(c.idle);
        // Names the mode and run state in a failure message, for instance "auto running", since a
        // control number alone would not tell which of the four cases failed.
        const std::string where =
            std::string(c.automatic ? "auto" : "normal") + (c.idle ? " idle" : " running");
        for (int id : c.enabled) EXPECT_TRUE(Control(id)->isEnabled()) << id << " " << where;
        for (int id : c.disabled) EXPECT_FALSE(Control(id)->isEnabled()) << id << " " << where;
        for (int id : c.hidden) EXPECT_TRUE(Control(id)->isHidden()) << id << " " << where;
        // The list may be edited in one of the four combinations, normal mode with no run. A run
        // or automatic mode is each enough to lock it.
        EXPECT_EQ(list().EditingEnabled(), !c.automatic && c.idle) << where;
    }
}

// The argument false means that a run is on. The hang-up box can therefore still be changed during
// a run, unlike the other settings, as long as dial-up is available.
TEST_F(ProgramTest, HangUpBoxUsableOnlyWithDialUp) {
    ASSERT_TRUE(Start());
    for (bool available : {false, true}) {
        app.state().RasAvailable = available;
        view().EnableControls(false);
        EXPECT_EQ(Control(1121)->isEnabled(), available);
    }
}

// Traces the count through each kind of change: one ticked of two gives 1/2, ticking row 1 gives
// 2/2, and inverting both gives 0/2. The selection has to survive the invert, because the delete
// that follows works on the same selected rows and must reach 0/0.
TEST_F(ProgramTest, CountFollowsTicksAndBulkChanges) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", true);
    list().AppendRow("http://h/b", "", false);
    EXPECT_EQ(Text(1043), "総数 = 1/2");
    list().SetChecked(1, true);
    EXPECT_EQ(Text(1043), "総数 = 2/2");
    list().selectAll();
    list().RunCommand(CUrlListCtrl::kInvert);
    EXPECT_EQ(Text(1043), "総数 = 0/2");
    list().RunCommand(CUrlListCtrl::kDelete);
    EXPECT_EQ(Text(1043), "総数 = 0/0");
}

// The queue, the current set's name and the caption are filled in by hand, as if a reserve set
// named x were loaded. Clearing has to reset them together with the rows, or the window would go
// on naming a set whose URLs are gone.
TEST_F(ProgramTest, ClearEmptiesListQueueCommentAndCaption) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", true);
    Control<QLineEdit>(1098)->setText("memo");
    app.state().PendingReserveSets = {"x"};
    app.state().CurrentReserveSet = "x";
    Control<QGroupBox>(1132)->setTitle("ダウンロードの設定  [x]");
    view().OnClear();
    EXPECT_EQ(list().Count(), 0);
    EXPECT_EQ(Text(1043), "総数 = 0/0");
    EXPECT_TRUE(Control<QLineEdit>(1098)->text().isEmpty());
    EXPECT_TRUE(app.state().PendingReserveSets.empty());
    EXPECT_EQ(app.state().CurrentReserveSet, "");
    EXPECT_EQ(Control<QGroupBox>(1132)->title().toStdString(), "ダウンロードの設定");
    // Go on the empty list reaches the run's empty-list message.
    view().OnGo();
    // Calling back() on an empty vector is undefined, so the test stops here if no message was
    // asked.
    ASSERT_FALSE(prompter.asked.empty());
    EXPECT_EQ(prompter.asked.back(), "ファイルが指定されていません");
    // The refusal of an empty list is a message alone; no sound goes with it.
    EXPECT_TRUE(sounds.empty());
}

// A list whose single row is unticked is refused with the same message as an empty one, which
// makes that message a cheap sign that Go was pressed. The record is cleared for each box and
// compared whole, so one Enter must press the button exactly once.
TEST_F(ProgramTest, EnterInABoxPressesGo) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", false);  // a list with nothing ticked
    for (int box : {1006, 1098}) {
        prompter.asked.clear();
        QTest::keyClick(Control(box), Qt::Key_Return);
        EXPECT_EQ(prompter.asked, std::vector<std::string>{"ファイルが指定されていません"}) << box;
    }
}

TEST_F(ProgramTest, PasteAddsNewUrlsOnceTicked) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/Old", "", false);
    QApplication::clipboard()->setText(
        "http://h/x\r\nhttp://h/x\r\nHTTP://h/y\r\n ftp://h/z\r\nhttp://h/old\r\n");
    list().RunCommand(CUrlListCtrl::kPaste);
    ASSERT_EQ(list().Count(), 2);
    EXPECT_EQ(list().Url(1), "http://h/x");
    EXPECT_TRUE(list().Checked(1));
    EXPECT_EQ(list().Note(1), "");
    EXPECT_EQ(Text(1043), "総数 = 1/2");
}

// A few thousand lines with repeats, letter-case variants and rejected lines: the rows are
// those a search of the list per line gives, in order, and one bulk change counts once.
TEST_F(ProgramTest, PasteOfThousandsKeepsOrderAndTheCaseBlindDedupe) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/Kept/7", "note", false);
    std::string text;
    // The model of the right answer starts with the row already in the list, because pasted lines
    // are compared with existing rows as well as with each other. A pasted kept/7 is thus a
    // duplicate whatever its case.
    std::vector<std::string> expected = {"http://h/Kept/7"};
    // Deliberately the plain method, a search of all expected rows for each line. It defines the
    // result that the list has to reproduce for the whole paste.
    auto held = [&](const std::string& url) {
        return std::any_of(expected.begin(), expected.end(), [&](const std::string& e) {
            return QString::fromStdString(e).compare(QString::fromStdString(url),
                                                     Qt::CaseInsensitive) == 0;
        });
    };
    for (int i = 0; i < 3000; ++i) {
        // 7919 shares no factor with 1000, so any 1000 consecutive values of i give each remainder
        // once, in scattered order: i = 1 gives 919 and i = 2 gives 838. The largest product, 2999
        // * 7919, is under 24 million and fits an int.
        const std::string n = std::to_string(i * 7919 % 1000);  // each number three times
        const std::string url = i % 5 == 0 ? "http://h/KEPT/" + n : "http://h/kept/" + n;
        text += (i % 11 == 0 ? "HTTP://h/" : url) + (i % 2 ? "\r\n" : "\n");
        if (i % 11 != 0 && !held(url)) expected.push_back(url);
    }
    QApplication::clipboard()->setText(QString::fromStdString(text));
    int counts = 0;
    // Counts insert signals, not rows. The paste must insert all its rows as one block, since a
    // signal for each row would make whatever follows the list's count do its work a thousand
    // times.
    QObject::connect(list().model(), &QAbstractItemModel::rowsInserted, &list(), [&] { ++counts; });
    list().RunCommand(CUrlListCtrl::kPaste);
    EXPECT_EQ(counts, 1);
    // The expected size is 1000: the row that was there, plus the numbers 0 to 999 without 7,
    // which that row already holds.
    ASSERT_EQ(list().Count(), static_cast<int>(expected.size()));
    for (int row = 0; row < list().Count(); ++row) {
        ASSERT_EQ(list().Url(row), expected[row]) << row;
        // Pasted rows come in ticked and without a note. Row 0 was there before and keeps its
        // unticked state and its note, so the count is 999/1000.
        EXPECT_EQ(list().Checked(row), row != 0) << row;
        EXPECT_EQ(list().Note(row), row == 0 ? "note" : "") << row;
    }
    const int all = list().Count();
    EXPECT_EQ(Text(1043), "総数 = " + std::to_string(all - 1) + "/" + std::to_string(all));

    // Every third row selected: invert ticks them alone, delete keeps the rest in order.
    for (int row = 0; row < all; row += 3) list().SelectRow(row);
    list().RunCommand(CUrlListCtrl::kInvert);
    for (int row = 0; row < all; ++row) {
        // Row 0 was the one unticked row, so inverting ticks it, while the other selected rows
        // lose their ticks. Rows outside the selection stay ticked: row 3 is now off, rows 0 and 4
        // are on.
        ASSERT_EQ(list().Checked(row), row == 0 || row % 3 != 0) << row;
    }
    list().RunCommand(CUrlListCtrl::kDelete);
    std::vector<std::string> kept;
    for (int row = 0; row < all; ++row)
        if (row % 3 != 0) kept.push_back(expected[row]);
    ASSERT_EQ(list().Count(), static_cast<int>(kept.size()));
    for (int row = 0; row < list().Count(); ++row) ASSERT_EQ(list().Url(row), kept[row]) << row;
    // Deleting the 334 selected rows leaves 666. Those were never inverted, so they are all ticked
    // and both halves of the count are equal.
    EXPECT_EQ(Text(1043),
              "総数 = " + std::to_string(kept.size()) + "/" + std::to_string(kept.size()));
}

TEST_F(ProgramTest, CopyPlacesSelectedTickedUrls) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", true);
    list().AppendRow("http://h/b", "", false);
    list().AppendRow("http://h/c", "", true);
    struct Case {
        std::vector<int> selected;
        const char* text;
    };
    const Case cases[] = {
        {{0, 1}, "http://h/a\r\n"},
        {{1}, ""},
        {{0, 2}, "http://h/a\r\nhttp://h/c\r\n"},
    };
    for (const Case& c : cases) {
        list().clearSelection();
        for (int row : c.selected) list().SelectRow(row);
        // A marker to be replaced. With just the unticked row 1 selected, the copy yields an empty
        // text and must still overwrite the marker, not leave it in place.
        QApplication::clipboard()->setText("previous");
        list().RunCommand(CUrlListCtrl::kCopy);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text);
    }
}

TEST_F(ProgramTest, ContextMenuGraying) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", true);
    // The first three fields are the situation and the last two the expected result. Commands 1000
    // to 1002 need an editable list and a selection. Paste, 1003, needs an editable list and text
    // on the clipboard, but no selection.
    struct Case {
        bool editing, select, clipboard_text;
        bool selection_items, paste_item;
    };
    const Case cases[] = {
        {true, true, true, true, true},
        {true, false, true, false, true},
        {true, true, false, true, false},
        {false, true, true, false, false},
    };
    for (const Case& c : cases) {
        list().SetEditingEnabled(c.editing);
        list().clearSelection();
        if (c.select) list().SelectRow(0);
        if (c.clipboard_text) {
            QApplication::clipboard()->setText("http://h/b");
        } else {
            QApplication::clipboard()->clear();
        }
        // The menu is built anew for each case, after the list and the clipboard are set up,
        // because the graying is checked as it stands when the menu is built. The unique_ptr owns
        // the menu, so the actions found in it are valid until the end of the pass.
        std::unique_ptr<QMenu> menu = list().BuildContextMenu();
        for (int id : {1000, 1001, 1002}) {
            EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("cmd%1").arg(id))->isEnabled(),
                      c.selection_items)
                << id;
        }
        EXPECT_EQ(menu->findChild<QAction*>("cmd1003")->isEnabled(), c.paste_item);
    }
    // A list that is not the main view's never offers paste.
    CUrlListCtrl other;
    other.AppendRow("http://h/a", "", true);
    other.SelectRow(0);
    QApplication::clipboard()->setText("http://h/b");
    // The menu is a temporary here, and it lives until the end of the full expression. The action
    // may be used inside this statement, but a pointer to it must not be kept for the next one.
    EXPECT_FALSE(other.BuildContextMenu()->findChild<QAction*>("cmd1003")->isEnabled());
    EXPECT_EQ(other.BuildContextMenu()->findChild<QAction*>("cmd1000")->text().toStdString(),
              "選択範囲のURL削除(&D)");
}

// Delete, Ctrl+C and Ctrl+V run the context menu's commands, grayed as the menu is; Ctrl+A
// selects every row.
TEST_F(ProgramTest, ListKeysRunTheMenuCommands) {
    ASSERT_TRUE(Start());
    frame().show();
    // Describes one key press on a list of two ticked rows with row 0 selected. A locked list must
    // ignore the key entirely: even Ctrl+C, which changes no row, leaves the clipboard as it was.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool editing;
        int rows_after;
        const char* clipboard_after;
    };
    const Case cases[] = {
        {Qt::Key_Delete, {}, true, 1, "http://h/new"},
        {Qt::Key_Delete, {}, false, 2, "http://h/new"},
        {Qt::Key_C, Qt::ControlModifier, true, 2, "http://h/a\r\n"},
        {Qt::Key_C, Qt::ControlModifier, false, 2, "http://h/new"},
        {Qt::Key_V, Qt::ControlModifier, true, 3, "http://h/new"},
        {Qt::Key_V, Qt::ControlModifier, false, 2, "http://h/new"},
    };
    for (const Case& c : cases) {
        list().clear();
        list().AppendRow("http://h/a", "", true);
        list().AppendRow("http://h/b", "", true);
        list().SelectRow(0);
        list().SetEditingEnabled(c.editing);
        // Serves both as the URL to paste and as a marker. After Ctrl+V on an editable list it
        // becomes the third row; after a refused Ctrl+C it must still be on the clipboard.
        QApplication::clipboard()->setText("http://h/new");
        QTest::keyClick(&list(), c.key, c.modifiers);
        EXPECT_EQ(list().Count(), c.rows_after) << c.key << " " << c.editing;
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard_after) << c.key;
    }
    // The last case was a refused paste, so its two rows are still in the list and Ctrl+A has to
    // select both.
    list().SetEditingEnabled(true);
    QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 2);
}

// Alt+H and Alt+P press the view's buttons; the menus of the same letters open from the
// menu bar (Alt, then the letter), and by Alt and the letter while their button is hidden.
TEST_F(ProgramTest, ButtonsAndMenusShareTheirMnemonics) {
    testing_support::ScopedEnv help{"RAKUDA_HELP_DIR", RAKUDA_SOURCE_DIR "/docs/help"};
    ASSERT_TRUE(Start());
    frame().show();
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    QTextBrowser browser;
    // Sends opened file addresses to the local browser's setSource slot, so the page that the help
    // button opens can be read back from source() and no desktop program is started.
    QDesktopServices::setUrlHandler("file", &browser, "setSource");
    auto* help_menu = frame().menuBar()->actions().last()->menu();
    QTest::keyClick(&frame(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.source().fragment() == "main-window"; }));
    EXPECT_FALSE(help_menu->isVisible());

    // Tapping Alt alone moves the keyboard to the menu bar, and the plain letter then goes to the
    // bar itself. This is the way to the help menu while the button of the same letter is visible
    // and takes Alt+H.
    QTest::keyClick(&frame(), Qt::Key_Alt);
    QTest::keyClick(frame().menuBar(), Qt::Key_H);
    EXPECT_TRUE(help_menu->isVisible());
    help_menu->hide();

    // Automatic mode hides the help button, 1151, once EnableControls applies it. With the button
    // out of the way, the same Alt+H must open the menu.
    app.state().AutoRunMode = true;
    view().EnableControls(true);
    QTest::keyClick(&frame(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(help_menu->isVisible());
    help_menu->hide();
    // The handler is registered for the whole process, while the browser is local to this test, so
    // the registration is taken back before the browser goes away.
    QDesktopServices::unsetUrlHandler("file");
}

// Every button and check box of the view takes the focus with Tab and has a letter of
// its own for Alt.
TEST_F(ProgramTest, EveryButtonHasTabFocusAndALetterOfItsOwn) {
    ASSERT_TRUE(Start());
    std::set<std::string> letters;
    const QList<QAbstractButton*> buttons = view().findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        const std::string text = button->text().toStdString();
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << text;
        // The key sequence is taken from the caption, so "実行(&G)" yields Alt+G. A caption without
        // an ampersand yields an empty sequence and fails. The set refuses a letter that is
        // already in it, which turns its insert result into the uniqueness check.
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        EXPECT_FALSE(key.isEmpty()) << text;
        EXPECT_TRUE(letters.insert(key.toString().toStdString()).second) << text;
    }
    // Keeps the test from passing on an empty or partial search: the buttons and check boxes in
    // kControls come to 13.
    EXPECT_GE(buttons.size(), 13);
}

// From the keyboard alone: F10 opens the first menu, Right goes on to the next and Down
// walks each menu's commands; the letter of a command chooses it.
TEST_F(ProgramTest, F10OpensTheMenusAndTheKeysReachEveryCommand) {
    ASSERT_TRUE(Start());
    frame().show();
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    const QList<QAction*> menus = frame().menuBar()->actions();
    QTest::keyClick(&frame(), Qt::Key_F10);
    int commands = 0;
    for (QAction* title : menus) {
        QMenu* menu = title->menu();
        // Waits for this very menu to be the active popup before any key is sent, since the keys
        // go straight to the menu and would be lost on one that is not open yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }))
            << title->text().toStdString();
        for (QAction* command : menu->actions()) {
            // Down passes over separators and grayed commands, so the walk must leave them out as
            // well or it would fall out of step with the highlighted command.
            if (command->isSeparator() || !command->isEnabled()) continue;
            // A menu reached with Right opens on its first command.
            if (menu->activeAction() != command) QTest::keyClick(menu, Qt::Key_Down);
            EXPECT_EQ(menu->activeAction(), command) << command->text().toStdString();
            ++commands;
        }
        // No Right after the last menu: it has to stay open, because the letter sent below chooses
        // a command from it.
        if (title != menus.last()) QTest::keyClick(menu, Qt::Key_Right);
    }
    EXPECT_GE(commands, 5);  // 終了, the two of 設定, the two of ヘルプ
    std::string about;
    // The answer is arranged before the key is sent. The about box is modal, so the key press does
    // not return until something closes it, and the name is already filled in when the check below
    // reads it.
    dialog_test::AnswerNextModal([&](QWidget* box) {
        about = box->objectName().toStdString();
        box->close();
    });
    // A is the letter of the last menu's version command, "バージョン情報(&A)...".
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
    EXPECT_EQ(about, "dlg100");
}

// The list's own menu opens from the keyboard too, its commands as the mouse's menu has them.
TEST_F(ProgramTest, ShiftF10OpensTheListMenu) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", false);
    list().setCurrentIndex(list().model()->index(0, 0));
    frame().show();
    std::vector<std::string> commands;
    // Arranged before the key press for the same reason as with a modal box: the callback has to
    // read the open menu and close it, so that control comes back here with the names collected.
    dialog_test::OnceTrue([] { return QApplication::activePopupWidget() != nullptr; },
                          [&] {
                              QWidget* menu = QApplication::activePopupWidget();
                              for (QAction* action : menu->actions())
                                  commands.push_back(action->objectName().toStdString());
                              menu->close();
                          });
    QTest::keyClick(&list(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(commands,
              (std::vector<std::string>{"cmd1000", "cmd1001", "cmd1002", "cmd1003", "cmd1004"}));
}

// The same click is tried on a locked and on an unlocked list. The selection is cleared before
// each click, so a selected row can come from that click alone.
TEST_F(ProgramTest, LockedListIgnoresLeftClicks) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", false);
    frame().show();
    const QRect row = list().RowRect(0);
    for (bool editing : {false, true}) {
        list().clearSelection();
        list().SetEditingEnabled(editing);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_EQ(list().selectionModel()->isSelected(list().model()->index(0, 0)), editing);
    }
}

TEST_F(ProgramTest, CloseRefusedDuringRunAndConfirmedOtherwise) {
    ASSERT_TRUE(Start());
    frame().show();
    app.state().Downloading = true;
    EXPECT_FALSE(frame().close());
    EXPECT_TRUE(prompter.asked.empty());  // silently refused
    app.state().Downloading = false;
    prompter.answers = {engine::msgbox::kIdNo};
    EXPECT_FALSE(frame().close());
    // Exactly one question so far also confirms that the attempt during the run asked nothing. The
    // answer No keeps the window open; the second question, answered Yes, closes it.
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0], "ラクダを終了します");
    prompter.answers = {engine::msgbox::kIdYes};
    EXPECT_TRUE(frame().close());
}

// An unattended run has nobody to answer a question, so in this mode closing must go through
// without one.
TEST_F(ProgramTest, AutomaticModeClosesWithoutAsking) {
    ASSERT_TRUE(Start());
    app.state().AutoRunMode = true;
    frame().show();
    EXPECT_TRUE(frame().close());
    EXPECT_TRUE(prompter.asked.empty());
}

TEST(Placement, SavedRectangleClippedToTheWorkArea) {
    const SettingsRect work{0, 0, 1920, 1080};
    struct Case {
        SettingsRect saved;
        std::optional<SettingsRect> placed;
    };
    const int32_t lowest = INT32_MIN;
    // The rectangles hold edges, not a width and height. {1600, 100, 2200, 600} reaches past the
    // 1920 edge, so its right side is cut to 1920 and the window gets narrower, not moved. {2000,
    // 100, 2600, 600} lies wholly outside and yields no placement.
    const Case cases[] = {
        {{lowest, lowest, lowest, lowest}, std::nullopt},  // first start
        {{100, 100, 700, 600}, SettingsRect{100, 100, 700, 600}},
        {{1600, 100, 2200, 600}, SettingsRect{1600, 100, 1920, 600}},
        {{2000, 100, 2600, 600}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto placed = PlacementFrom(c.saved, work);
        // The two sides must agree on whether there is a placement before either is dereferenced.
        // After this line, a placed result also means that the expected one holds a value.
        ASSERT_EQ(placed.has_value(), c.placed.has_value()) << c.saved.left;
        if (!placed) continue;
        EXPECT_EQ(placed->left, c.placed->left);
        EXPECT_EQ(placed->right, c.placed->right);
        EXPECT_EQ(placed->bottom, c.placed->bottom);
    }
}

bool SameRect(const SettingsRect& a, const SettingsRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(ProgramTest, PlacementMemory) {
    ASSERT_TRUE(Start());
    frame().show();
    frame().setGeometry(40, 50, 600, 500);
    // Moves and resizes reach the window as events, so they are processed before the remembered
    // rectangle is read. The same goes for the later steps.
    QApplication::processEvents();
    const SettingsRect normal = app.settings().FrameRect;
    // The stored rectangle holds edges, so the width of 600 is the difference between right and
    // left.
    EXPECT_EQ(normal.right - normal.left, 600);
    EXPECT_EQ(normal.bottom - normal.top, 500);
    // Maximising does not change the remembered rectangle.
    frame().showMaximized();
    QApplication::processEvents();
    EXPECT_TRUE(SameRect(app.settings().FrameRect, normal));
    frame().showNormal();
    frame().setGeometry(40, 50, 600, 500);
    QApplication::processEvents();
    // Closing with the left edge off-screen keeps what was remembered.
    frame().move(-30, 50);
    QApplication::processEvents();
    // Makes sure the window really ended up past the left edge; if the platform had moved it back,
    // the check after closing would say nothing about the off-screen case.
    ASSERT_LT(frame().geometry().left(), 0);
    prompter.answers = {engine::msgbox::kIdYes};
    EXPECT_TRUE(frame().close());
    EXPECT_TRUE(SameRect(app.settings().FrameRect, normal));
}

// With no stored set there is nothing to queue, so no run starts. The window stays visible in
// automatic mode, with the same seven controls hidden and the run, log and close buttons usable.
TEST_F(ProgramTest, AllWithAnEmptyStoreWaitsInTheUnattendedLayout) {
    ASSERT_TRUE(Start({"/ALL"}));
    QApplication::processEvents();
    EXPECT_TRUE(app.state().AutoRunMode);
    EXPECT_TRUE(app.state().PendingReserveSets.empty());
    EXPECT_TRUE(frame().isVisible());
    EXPECT_FALSE(app.state().Downloading);
    for (int id : {1040, 1180, 1054, 1007, 1039, 1093, 1151}) EXPECT_TRUE(Control(id)->isHidden());
    for (int id : {1008, 1019, 1150}) EXPECT_TRUE(Control(id)->isEnabled()) << id;
}

TEST_F(ProgramTest, LayoutAtTheMinimumAndEnlarged) {
    ASSERT_TRUE(Start());
    frame().show();
    // Asks for less than the minimum, so the frame must come out at exactly the minimum width and
    // height.
    frame().resize(200, 200);
    EXPECT_EQ(frame().width(), kMinFrameWidth);
    EXPECT_EQ(frame().height(), kMinFrameHeight);
    for (QSize size : {QSize(kMinFrameWidth, kMinFrameHeight), QSize(800, 600)}) {
        frame().resize(size);
        QApplication::processEvents();
        // The expected positions are worked out from the view's own size, captured layout and font
        // metrics, not from fixed pixels, so the test holds for any font. As this compares the
        // window with the layout calculation itself, the bounds further down check that
        // calculation independently.
        const MainLayout expected =
            LayoutControls(view().width(), view().height(), view().captured(), view().Metrics());
        for (const auto& [id, r] : expected.controls) {
            EXPECT_EQ(Control(id)->geometry(), QRect(r.x, r.y, r.w, r.h)) << id;
        }
        EXPECT_EQ(list().columnWidth(0), expected.column0);
        EXPECT_EQ(list().columnWidth(1), expected.column1);
        // Nothing leaves the window, and the list keeps a usable size.
        for (const auto& [id, r] : expected.controls) {
            EXPECT_LE(r.x + r.w, view().width()) << id;
            EXPECT_LE(r.y + r.h, view().height()) << id;
        }
        EXPECT_GT(expected.controls.at(1041).h, 40);
    }
}

// ---------------------------------------------------------------------------------------
// Reserve sets on the real list

void MakeSet(const std::string& name, const std::string& folder, const std::string& urls) {
    auto r = testing_support::RunCli({"sets", "new", name, "-o", folder, "-i", "-"}, urls);
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(ProgramTest, LoadReserveSetIntoViewAndWriteBack) {
    MakeSet("Daily", home.dir().str() + "/save", "http://h/a\nhttp://h/b\n");
    ASSERT_TRUE(Start());
    // A leftover row that loading must replace, not add to: the count afterwards is 2, not 3.
    list().AppendRow("http://h/old", "", true);
    EXPECT_TRUE(view().LoadReserveSetIntoView("Daily", false));
    ASSERT_EQ(list().Count(), 2);
    EXPECT_EQ(list().Url(0), "http://h/a");
    EXPECT_TRUE(list().selectionModel()->isSelected(list().model()->index(0, 0)));
    EXPECT_EQ(Text(1043), "総数 = 2/2");
    EXPECT_EQ(Control<QGroupBox>(1132)->title().toStdString(), "ダウンロードの設定  [Daily]");
    EXPECT_EQ(app.state().CurrentReserveSet, "Daily");
    // rfind with position 0 can match just at the start, so this asks whether the folder begins
    // with the given path and allows for something after it, such as a trailing separator.
    EXPECT_EQ(Control<QLineEdit>(1006)->text().toStdString().rfind(home.dir().str() + "/save", 0),
              0u);

    // Unticks a row and writes the marks back. The result tells three outcomes apart: 255 when the
    // stored marks already agree, -1 when there is no such set, and another number when something
    // was written. The second call below gets 255 because nothing changed since the first.
    const int id = [&] {
        list().SetChecked(0, false);
        return view().WriteBackCheckMarks("Daily");
    }();
    EXPECT_NE(id, 255);
    EXPECT_NE(id, -1);
    EXPECT_EQ(view().WriteBackCheckMarks("Daily"), 255);
    // The stored tick survives a reload.
    EXPECT_TRUE(view().LoadReserveSetIntoView("Daily", false));
    EXPECT_FALSE(list().Checked(0));
    EXPECT_TRUE(list().Checked(1));

    // A failed load returns false and reports the missing name in the status field.
    EXPECT_FALSE(view().LoadReserveSetIntoView("Nothing", false));
    EXPECT_EQ(Text(1013), "予約セット[Nothing]が見つかりません");
    EXPECT_EQ(view().WriteBackCheckMarks("Nothing"), -1);
}

TEST_F(ProgramTest, SettingsSavedAtExitOnlyOutsideAutomaticMode) {
    for (bool automatic : {true, false}) {
        // Each pass starts and ends a program object of its own, apart from the fixture's, because
        // the saving happens in ExitInstance. The mode is set after the start and before the exit,
        // where it decides whether the settings are written.
        CRakudaApp program;
        StartOptions options;
        options.prompter = &prompter;
        ASSERT_TRUE(program.InitInstance({}, std::move(options)));
        program.state().AutoRunMode = automatic;
        program.settings().DLThreadNum = automatic ? 1 : 3;
        program.ExitInstance();
    }
    platform::Error error;
    // The store is opened afresh after both programs have ended, so the value read is a stored one
    // and not one still in memory. The default 0 differs from both values used and would show that
    // nothing was written.
    auto store = platform::Registry::OpenDefault(&error);
    ASSERT_TRUE(store) << error.detail;
    EXPECT_EQ(
        store->GetInt(platform::Hive::CurrentUser, AppSectionKey("Settings"), "DLThreadNum", 0), 3);
}

TEST_F(ProgramTest, MenuCommandsFollowTheRunState) {
    ASSERT_TRUE(Start());
    struct Case {
        bool downloading, automatic;
        bool exit, preferences;
    };
    const Case cases[] = {
        {false, false, true, true}, {true, false, false, false}, {false, true, true, false}};
    // Exit is refused during a run alone, and the preferences during a run and in automatic mode
    // alike. The reserve list, 32772, stays open during a run and is closed by automatic mode,
    // while 32778 is grayed in all three cases.
    for (const Case& c : cases) {
        app.state().Downloading = c.downloading;
        app.state().AutoRunMode = c.automatic;
        frame().UpdateMenuStates();
        EXPECT_EQ(frame().Command(57665)->isEnabled(), c.exit);
        EXPECT_EQ(frame().Command(57665)->text().toStdString(), "ラクダの終了(&X)");
        EXPECT_EQ(frame().Command(32771)->isEnabled(), c.preferences);
        EXPECT_EQ(frame().Command(32772)->isEnabled(), !c.automatic);
        EXPECT_FALSE(frame().Command(32778)->isEnabled());
        for (int id : {57670, 57664}) EXPECT_TRUE(frame().Command(id)->isEnabled());
    }
}

TEST_F(ProgramTest, QtsOwnButtonsSpeakJapanese) {
    const QString qm =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    // The translation file comes from a separate package, so a machine without it skips the test
    // and does not fail it.
    if (!QFileInfo::exists(qm)) GTEST_SKIP() << "qt6-translations-l10n is not installed";
    ASSERT_TRUE(Start());
    // Built after Start, since the standard buttons get their texts when they are created. The box
    // is never shown; its buttons can be read without that.
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")));
    EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("キャンセル")));
}

TEST_F(ProgramTest, MenuBarTexts) {
    ASSERT_TRUE(Start());
    QStringList titles;
    for (QAction* menu : frame().menuBar()->actions()) titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"ファイル(&F)", "設定(&P)", "ヘルプ(&H)"}));
    const std::pair<int, const char*> commands[] = {
        {32778, "切断(&H)"},
        {57665, "ラクダの終了(&X)"},
        {32771, "デフォルト値の設定(&D)..."},
        {32772, "予約設定(&R)..."},
        {57670, "使い方(&H)"},
        {57664, "バージョン情報(&A)..."},
    };
    for (auto [id, text] : commands) EXPECT_EQ(frame().Command(id)->text().toStdString(), text);
    // The connect menu is not among the three titles of the menu bar, so it is looked up by object
    // name. It exists with its title but is disabled.
    auto* connect_menu = frame().findChild<QMenu*>("menuConnect");
    ASSERT_NE(connect_menu, nullptr);
    EXPECT_EQ(connect_menu->title().toStdString(), "接続(&C)");
    EXPECT_FALSE(connect_menu->isEnabled());
}

TEST_F(ProgramTest, HelpButtonAndCommandOpenTheirPages) {
    const std::string folder = RAKUDA_SOURCE_DIR "/docs/help";
    testing_support::ScopedEnv help{"RAKUDA_HELP_DIR", folder};
    ASSERT_TRUE(Start());
    // Stands in for the desktop's browser: its setSource slot receives the opened URL.
    QTextBrowser browser;
    QDesktopServices::setUrlHandler("file", &browser, "setSource");
    const QString index =
        QUrl::fromLocalFile(QString::fromStdString(folder + "/index.html")).toString();
    Control<QPushButton>(1151)->click();
    EXPECT_EQ(browser.source().toString(), index + "#main-window");
    // Empties the browser so that the next address can have come from the menu command alone. The
    // button opens the page at the main-window section, the command opens the index without one.
    browser.setSource(QUrl());
    frame().Command(57670)->trigger();
    EXPECT_EQ(browser.source().toString(), index);
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(ProgramTest, SoundEventsRegisteredOnceWithoutOverwriting) {
    ASSERT_TRUE(Start());
    platform::Registry& store = app.store();
    RegisterSoundEvents(store);
    EXPECT_EQ(RegisteredSoundFile(store, kSoundComplete), "ding.wav");
    EXPECT_EQ(RegisteredSoundFile(store, kSoundError), "ringin.wav");
    EXPECT_EQ(store.GetString(platform::Hive::CurrentUser,
                              "AppEvents\\EventLabels\\Rakuda_DL_ERROR", "", ""),
              "ダウンロード異常終了");
    // Puts a user's own sound in place of the default one. Registering again must leave it alone:
    // it fills in what is missing and does not reset what is there. The empty name addresses the
    // key's default value, where the sound file is kept.
    ASSERT_TRUE(store.SetString(platform::Hive::CurrentUser,
                                "AppEvents\\Schemes\\Apps\\Rakuda\\Rakuda_DL_Complete\\.Current",
                                "", "/my/own.wav"));
    RegisterSoundEvents(store);
    EXPECT_EQ(RegisteredSoundFile(store, kSoundComplete), "/my/own.wav");
}

}  // namespace

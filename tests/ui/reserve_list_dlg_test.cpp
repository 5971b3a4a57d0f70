// The reserve list dialog driven by its control numbers, offscreen, over a store in a
// temporary home; its questions are answered through the prompter and its modal windows as
// they open.
#include "reserve/ui/reserve_list_dlg.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <optional>

#include "engine/internet.h"
#include "engine/session.h"
#include "engine/ui/url_list_ctrl.h"
#include "extract/ui/extract_page.h"
#include "extract/wizard_rules.h"
#include "platform/registry.h"
#include "reserve/reserve_list.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "tests/support/peers.h"
#include "tests/ui/accessible_names.h"
#include "tests/ui/ui_support.h"

using dialog_test::PumpUntil;
using platform::FindControl;
using reserve::CReserveList;
using reserve::CReserveListDlg;
using reserve::CReserveSet;
namespace msgbox = engine::msgbox;

namespace {

using Step = std::function<void(QWidget*)>;

// Rows are counted from 0 in display order. The tree owns the item, and topLevelItem gives null
// for a row outside the list, so callers pass only rows they know to exist.
QTreeWidgetItem* Row(CReserveListDlg& d, int row) {
    return d.set_list().topLevelItem(row);
}

// Reads what the user sees and not the list behind it. The tests take column 0 as the name, 1 as
// the date and 2 as the queue state, so Rows(d, 2) gives one state for each set in display order.
std::vector<std::string> Rows(CReserveListDlg& d, int column = 0) {
    std::vector<std::string> rows;
    for (int i = 0; i < d.set_list().topLevelItemCount(); ++i)
        rows.push_back(Row(d, i)->text(column).toStdString());
    return rows;
}

// Asks for the common base class, so one helper serves loops that mix buttons, edits and lists and
// look only at whether a control exists, is enabled or is hidden.
QWidget* Control(CReserveListDlg& d, int id) {
    return FindControl<QWidget>(&d, id);
}

// Answers the modal windows that open one after another, each with the next step; answers
// the steps not taken yet.
std::shared_ptr<std::deque<Step>> AnswerInTurn(std::vector<Step> steps) {
    // The timer's lambda outlives this call, so the steps are held in shared ownership. The caller
    // gets the same deque: it can test it for leftovers afterwards, or take a step back before the
    // command starts.
    auto left = std::make_shared<std::deque<Step>>(steps.begin(), steps.end());
    // A modal window already open at the call is not one to answer. Remembering it lets a step
    // call AnswerInTurn again from inside an open dialog and reach only the windows above that
    // dialog.
    QWidget* base = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    // A zero interval fires on each pass of the event loop, including the loop a modal window
    // runs. That is how the steps go on while the command under test is blocked in its dialog.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, left, base] {
        // The timer removes itself on the first tick after the last step, so it can't answer
        // windows that belong to a later part of the test.
        if (left->empty()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        // Between two windows there may be no modal one, or only the starting one, or one that is
        // not visible. No step is spent on these; the next tick looks again.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == base || !modal->isVisible()) return;
        // Copied before pop_front destroys the element. Removing it before the call means that a
        // step which pumps events or looks at the deque finds only the steps after its own.
        const Step step = left->front();
        left->pop_front();
        step(modal);
    });
    timer->start();
    return left;
}

// The text dialog (152): the caption it was opened with goes to *caption.
Step Type(const std::string& text, std::vector<std::string>* captions = nullptr) {
    // The title is read before the click on button 1, which ends the dialog. The vector behind
    // captions is used when the step runs, not when it is made, so it has to outlive the command.
    return [text, captions](QWidget* dialog) {
        if (captions) captions->push_back(dialog->windowTitle().toStdString());
        FindControl<QLineEdit>(dialog, 1154)->setText(QString::fromStdString(text));
        FindControl<QPushButton>(dialog, 1)->click();
    };
}

// Button 1 accepts and button 2 cancels in the windows these tests open.
Step Press(int button) {
    return [button](QWidget* dialog) { FindControl<QPushButton>(dialog, button)->click(); };
}

// The new-list dialog (151): choice is one of its radio buttons.
Step Choose(int choice) {
    // The radio button has to be clicked first, since button 1 closes the window with whatever
    // choice is set at that moment.
    return [choice](QWidget* dialog) {
        FindControl<QRadioButton>(dialog, choice)->click();
        FindControl<QPushButton>(dialog, 1)->click();
    };
}

// Adds to what the store already holds, because the list is loaded first. Each set gets one
// checked and one unchecked address, which is where the count 1/2 in the dialog comes from. A
// failed ASSERT leaves only this helper and not the test that called it.
void Seed(platform::Registry& store, const std::vector<std::string>& names) {
    CReserveList list;
    ASSERT_TRUE(list.Load(store));
    for (const std::string& name : names) {
        auto set = std::make_unique<CReserveSet>();
        // Asked for anew on each round, after the set before it was added. In an empty store the
        // sets become 'a', 'b' and so on, and several tests count on these letters.
        set->identifier = list.NextFreeId();
        set->name = name;
        set->comment = name + " comment";
        set->folder = "/data/" + name + "/";
        set->urls.AddNew(1, "http://example.com/" + name + ".zip", "note");
        set->urls.AddNew(0, "http://example.com/" + name + ".txt", "");
        // The list takes ownership here, so all fields are filled in before this line.
        list.Add(std::move(set), true);
    }
    ASSERT_TRUE(list.Save(store));
}

// Loads into a list of its own, so the result is what was really saved and not what a dialog still
// holds in memory. It uses EXPECT because ASSERT can't be used in a function that returns a value.
std::vector<std::string> StoredNames(platform::Registry& store) {
    CReserveList list;
    EXPECT_TRUE(list.Load(store));
    std::vector<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i) names.push_back(list[i].name);
    return names;
}

// The context points at the fixture's own settings, state and prompter. A test can therefore
// change state.Downloading or the queue while a dialog is open, and the dialog sees it at its next
// look. Fields of the context itself are set before Open.
class ReserveListDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::App();
        platform::Error error;
        store = platform::Registry::OpenDefault(&error);
        ASSERT_TRUE(store) << error.detail;
        settings.SaveDirectory = "/home/user/dl/";
        settings.CommentInLog = 0;
        current.folder = "/current/";
        current.comment = "current comment";
        // One checked address stands for the data in the main view, which the add-current command
        // turns into a set.
        current.urls.AddNew(1, "http://example.com/current.zip", "");
        context.settings = &settings;
        context.state = &state;
        context.store = store.get();
        context.prompter = &prompter;
        // Stands in for the folder chooser: 1 means accepted with *folder filled in, 2 means
        // cancelled with *folder untouched. The suggested name is recorded first, so it is kept
        // for a cancelled choice too.
        context.choose_folder = [this](QWidget*, std::string* folder, const std::string& name) {
            folder_suggestions.push_back(name);
            if (!chosen_folder) return 2;
            *folder = *chosen_folder;
            return 1;
        };
        // Serves export and import alike, as the bool is ignored. An empty path means the chooser
        // was cancelled.
        context.choose_file = [this](QWidget*, bool) { return chosen_file; };
    }

    // The events are run once so that the dialog is shown and laid out before a test reads sizes,
    // rows or focus. The caller owns the dialog, and it reads the layout setting as it is at this
    // moment.
    std::unique_ptr<CReserveListDlg> Open() {
        auto dialog = std::make_unique<CReserveListDlg>(context, current);
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }
    // Clearing first makes the result independent of the row the dialog selected by itself. An
    // empty list of rows leaves nothing selected.
    static void SelectOnly(CReserveListDlg& d, const std::vector<int>& rows) {
        d.set_list().clearSelection();
        for (int r : rows) Row(d, r)->setSelected(true);
    }
    // A mark is the check box in the name column and is separate from the selection: running takes
    // the marked sets, while deleting and editing take the selected ones.
    static void Mark(CReserveListDlg& d, int row) { Row(d, row)->setCheckState(0, Qt::Checked); }
    static std::string Title(CReserveListDlg& d) {
        return FindControl<QGroupBox>(&d, 1110)->title().toStdString();
    }
    // NextFreeId gives the character 0 once no identifier is left, and that ends the loop. No
    // number is written here, so the limit of 62 is checked by the test and not assumed.
    static void FillToLimit(CReserveList& list) {
        while (char id = list.NextFreeId()) {
            auto set = std::make_unique<CReserveSet>();
            set->identifier = id;
            set->name = std::string("set ") + id;
            list.Add(std::move(set), true);
        }
    }

    // Members are built in the order they are declared and destroyed in reverse. The temporary
    // home is thus in place before SetUp opens the store, and goes away only after the store has
    // been closed.
    testing_support::TempHome home;
    std::unique_ptr<platform::Registry> store;
    settings::AppSettings settings;
    settings::AppRunState state;
    ui_test::TestPrompter prompter;
    CReserveSet current;
    reserve::ReserveListContext context;
    // With no value the folder chooser acts as cancelled.
    std::optional<std::string> chosen_folder = "/chosen/";
    std::vector<std::string> folder_suggestions;
    std::string chosen_file;
};

TEST_F(ReserveListDlgTest, OpensWithTheStoredSetsAndTheFirstOnesContents) {
    Seed(*store, {"Daily", "Weekly"});
    int helped = 0;
    context.open_help = [&helped] { ++helped; };
    auto d = Open();
    EXPECT_EQ(d->windowTitle().toStdString(), "予約リストの設定");
    FindControl<QPushButton>(d.get(), 57670)->click();
    EXPECT_EQ(helped, 1);
    EXPECT_EQ(Rows(*d), (std::vector<std::string>{"Daily", "Weekly"}));
    // The date is the time of seeding and can't be known here, so only its length is compared with
    // that of a full date and time.
    EXPECT_EQ(Rows(*d, 1)[0].size(), std::string("2026/12/21 09:00:00").size());
    EXPECT_EQ(Title(*d), "[Daily]の内容");
    EXPECT_EQ(FindControl<QLineEdit>(d.get(), 1099)->text().toStdString(), "/data/Daily/");
    EXPECT_EQ(d->url_list().Count(), 2);
    EXPECT_EQ(FindControl<QLabel>(d.get(), 1107)->text().toStdString(), "総数 = 1/2");
    // Outside edit mode the fields can be read but not written, and the three controls that belong
    // to editing stay hidden. EditModeUpdatesAndCancels checks the opposite state.
    for (int id : {1098, 1099, 1070, 1071})
        EXPECT_TRUE(FindControl<QLineEdit>(d.get(), id)->isReadOnly()) << id;
    for (int id : {1100, 1091, 1092}) EXPECT_TRUE(Control(*d, id)->isHidden()) << id;
    EXPECT_FALSE(d->url_list().EditingEnabled());
    // With no row selected the lower half has to go back to its neutral title and a count of 0/0,
    // and not keep the contents of the set shown last.
    SelectOnly(*d, {});
    EXPECT_EQ(Title(*d), "予約セットの内容");
    EXPECT_EQ(FindControl<QLabel>(d.get(), 1107)->text().toStdString(), "総数 = 0/0");
}

TEST_F(ReserveListDlgTest, BothLayoutsHoldTheSameControlsAtTheirSizes) {
    QSize sizes[2];
    for (int big : {0, 1}) {
        // Has to be set before Open, since the layout is chosen when the dialog is built.
        settings.BigReserveMgr = big;
        auto d = Open();
        EXPECT_EQ(d->objectName().toStdString(), big ? "dlg155" : "dlg150");
        // One list of numbers for both layouts: a control missing from either template would leave
        // the code that looks it up by number without a target in that layout only.
        for (int id : {1187, 3,    1166, 1096, 1164, 1165, 1094, 1101, 1095, 1097, 1110, 1098,
                       1099, 1070, 1071, 1107, 1100, 1091, 1092, 1041, 1,    2,    57670}) {
            EXPECT_TRUE(Control(*d, id)) << id;
        }
        EXPECT_EQ(dialog_test::UnnamedControls(d.get()), std::vector<int>{});
        sizes[big] = d->size();
    }
    EXPECT_GT(sizes[1].width(), sizes[0].width());
    EXPECT_GT(sizes[1].height(), sizes[0].height());
}

// At their default sizes both layouts show a name of 16 full-width characters, the whole
// date and the state: every cell fits its column.
TEST_F(ReserveListDlgTest, SetNamesDatesAndStatesShowWhole) {
    const std::string longest = "毎日のニュースと天気予報の全取得";  // 16 characters
    ASSERT_EQ(QString::fromStdString(longest).size(), 16);
    Seed(*store, {longest, "週末の写真"});
    // Queues the first set so that its state cell holds text. An empty state column would fit at
    // any width and prove nothing.
    state.PendingReserveSets = {longest};
    for (int big : {0, 1}) {
        settings.BigReserveMgr = big;
        auto d = Open();
        QTreeWidget& sets = d->set_list();
        ASSERT_EQ(Rows(*d, 2)[0], "予約済");
        int used = 0;
        for (int column = 0; column < 3; ++column) {
            // The given width is noted first, then the column is shrunk or widened to its contents
            // for the comparison and put back. Without the reset the next columns would be
            // measured in a changed layout.
            const int width = sets.columnWidth(column);
            used += width;
            sets.resizeColumnToContents(column);  // what its cells and header need
            EXPECT_LE(sets.columnWidth(column), width)
                << "column " << column << (big ? " of 155" : " of 150");
            sets.setColumnWidth(column, width);
        }
        // The columns share the list's width without a horizontal scroll bar.
        EXPECT_LE(used, sets.viewport()->width());
    }
}

TEST_F(ReserveListDlgTest, NewSetFromTheClipboardAndByHand) {
    // With this setting on, a window for the comment follows the one for the name. With it off, as
    // in the fixture, the commands ask only for the name.
    settings.CommentInLog = 1;
    settings.BaseURL = "http://example.com/pics/";
    settings.BaseFilename = "p%02d.jpg";
    settings.StartNumber = "1";
    settings.EndNumber = "2";
    QGuiApplication::clipboard()->setText(
        "http://a/1\r\nnot a url\nftp://b/2\nhttps://c/3\r\nHTTP://A/1\nmailto:x");
    struct Case {
        int choice;
        std::vector<std::string> urls;
    };
    // The second case takes its addresses from the serial settings above: %02d with the numbers 1
    // to 2 gives p01.jpg and p02.jpg.
    const Case cases[] = {
        {1153, {"http://a/1", "ftp://b/2", "https://c/3"}},
        {1109, {"http://example.com/pics/p01.jpg", "http://example.com/pics/p02.jpg"}},
    };
    for (const Case& c : cases) {
        auto d = Open();
        std::vector<std::string> captions;
        // The order follows the command: name, comment, way of making the list, and then button 1
        // in the serial dialog. The folder chooser between them is the fixture's function and
        // opens no window.
        auto left = AnswerInTurn(
            {Type("Daily", &captions), Type("日次", &captions), Choose(c.choice), Press(1)});
        if (c.choice == 1153) left->pop_back();  // no window of its own
        d->OnNewSet();
        EXPECT_TRUE(left->empty());
        EXPECT_EQ(captions,
                  (std::vector<std::string>{"予約セット名", "ログファイルへのコメント入力"}));
        EXPECT_EQ(folder_suggestions.back(), "Daily");
        const int index = d->list().FindByName("Daily");
        // The store is empty, so the new set has to land at index 0. In the second round this also
        // shows that the first round's set was dropped.
        ASSERT_EQ(index, 0) << c.choice;
        const CReserveSet& set = d->list()[index];
        EXPECT_EQ(set.comment, "日次");
        EXPECT_EQ(set.folder, "/chosen/");
        std::vector<std::string> urls;
        for (const auto& e : set.urls) {
            urls.push_back(e->url);
            EXPECT_EQ(e->check, 1);
        }
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(Title(*d), "[Daily]の内容");
        EXPECT_EQ(d->list().modified, 1);
        prompter.answers = {msgbox::kIdNo};  // not saved: the next case starts empty again
        d->reject();
    }
}

TEST_F(ReserveListDlgTest, NewSetFromAPageThroughTheWizard) {
    testing_support::TempDir root;
    // Both links are relative, so the test also covers that they are completed with the address of
    // the page.
    testing_support::WriteFile(root.path() / "index.html",
                               "<a href=\"a.zip\">A</a><a href=\"b.jpg\">B</a>");
    testing_support::NginxPeer web(root.path());
    platform::Error error;
    auto session = engine::inet::OpenCurlSession(engine::inet::AgentString(), {}, nullptr, &error);
    ASSERT_TRUE(session) << error.detail;
    // Both file types of the page have to be switched on here, because the test expects both links
    // in the finished set.
    settings.Check = {1, 1, 0, 0, 0, 0};  // JPEG, ZIP
    settings.Link2ndLevel = 0;
    context.extract.settings = &settings;
    context.extract.store = store.get();
    context.extract.session = session.get();
    context.extract.prompter = &prompter;
    auto d = Open();
    const std::string page = web.http_url() + "/index.html";
    auto left = AnswerInTurn(
        {Type("Pictures"), Choose(1108), [&](QWidget* w) {
             auto& sheet = *static_cast<extract::CExtractSheet*>(w);
             FindControl<QComboBox>(sheet.Page(extract::kPageUrl), 1044)
                 ->setCurrentText(QString::fromStdString(page));
             FindControl<QPushButton>(&sheet, extract::CExtractSheet::kNextId)->click();
             // The page is fetched over HTTP while events run, so the file page appears some time
             // after the click. Finish is pressed only once it is there. A failed ASSERT leaves
             // just this step.
             ASSERT_TRUE(PumpUntil([&] { return sheet.current_page() == extract::kPageSelFile; }));
             FindControl<QPushButton>(&sheet, extract::CExtractSheet::kFinishId)->click();
         }});
    d->OnNewSet();
    EXPECT_TRUE(left->empty());
    ASSERT_EQ(d->list().GetSize(), 1);
    const CReserveSet& set = d->list()[0];
    EXPECT_EQ(set.name, "Pictures");
    ASSERT_EQ(set.urls.GetSize(), 2);
    EXPECT_EQ(set.urls[0].url, web.http_url() + "/a.zip");
    // The text of the link becomes the note of its address.
    EXPECT_EQ(set.urls[0].note, "A");
}

TEST_F(ReserveListDlgTest, NewSetRefusesAndEnds) {
    Seed(*store, {"予約セット00", "Daily"});
    struct Case {
        std::vector<Step> steps;
        bool folder_chosen;
        std::string message;  // "" for none
    };
    std::string shown;  // the name the first window offers
    // The offered name is read before button 2 closes the window. With "予約セット00" already in the
    // store, the next free number is offered: "予約セット01".
    const Step cancel = [&shown](QWidget* w) {
        shown = FindControl<QLineEdit>(w, 1154)->text().toStdString();
        Press(2)(w);
    };
    // Each case stops the command at a later point: at the name window, at the name check, at the
    // folder, at the choice of a way and in the serial dialog. None may leave a half-made set
    // behind.
    const Case cases[] = {
        {{cancel}, true, ""},
        {{Type("")}, true, "予約セット名は必要です"},
        // A second set of a name would never run: the queue finds the first.
        {{Type("DAILY")}, true, "すでに使われている予約セット名です"},
        {{Type("New")}, false, ""},
        {{Type("New"), Press(2)}, true, ""},                // no way of making the list
        {{Type("New"), Choose(1109), Press(2)}, true, ""},  // the serial dialog cancelled
    };
    for (const Case& c : cases) {
        chosen_folder = c.folder_chosen ? std::optional<std::string>("/chosen/") : std::nullopt;
        // The prompter lives as long as the fixture, so questions from the case before would
        // otherwise be taken for this one's.
        prompter.asked.clear();
        auto d = Open();
        auto left = AnswerInTurn(c.steps);
        d->OnNewSet();
        EXPECT_TRUE(left->empty()) << c.message;
        // Two sets and an unmodified list: a refused command must also not make the dialog ask
        // about saving when it closes.
        EXPECT_EQ(d->list().GetSize(), 2) << c.message;
        EXPECT_EQ(d->list().modified, 0) << c.message;
        EXPECT_EQ(prompter.asked.empty() ? "" : prompter.asked.front(), c.message);
        d->reject();
    }
    EXPECT_EQ(shown, "予約セット01");
}

TEST_F(ReserveListDlgTest, AddCurrentWithANewNameAndWithAnExistingOne) {
    Seed(*store, {"Daily", "Weekly"});
    settings.CommentInLog = 1;
    auto d = Open();
    // Only the name and the comment are asked for. The folder and the addresses come from the
    // current data, so neither the folder chooser nor the window for the way of making a list is
    // answered here.
    auto left = AnswerInTurn({Type("Now"), Type("今")});
    d->OnAddCurrent();
    EXPECT_TRUE(left->empty());
    ASSERT_EQ(d->list().GetSize(), 3);
    const CReserveSet& added = d->list()[2];
    // The two seeded sets hold 'a' and 'b', so the third one gets 'c'.
    EXPECT_EQ(added.identifier, 'c');
    EXPECT_EQ(added.comment, "今");
    EXPECT_EQ(added.folder, "/current/");
    ASSERT_EQ(added.urls.GetSize(), 1);
    EXPECT_EQ(added.urls[0].url, "http://example.com/current.zip");
    EXPECT_EQ(Title(*d), "[Now]の内容");

    // An existing name: No asks again, Yes replaces the set in its place.
    const int32_t old_date = d->list()[0].date - 100;
    d->list()[0].date = old_date;
    // No brings the name window back, which is why "Daily" is typed twice; Yes to the second
    // question then replaces the set.
    prompter.answers = {msgbox::kIdNo, msgbox::kIdYes};
    left = AnswerInTurn({Type("Daily"), Type("Daily")});
    d->OnAddCurrent();
    EXPECT_TRUE(left->empty());
    EXPECT_EQ(prompter.asked, (std::vector<std::string>{"既にある予約セットを置き換えますか",
                                                        "既にある予約セットを置き換えますか"}));
    ASSERT_EQ(d->list().GetSize(), 3);
    const CReserveSet& replaced = d->list()[0];
    // The set keeps its identifier and its place, and everything else comes from the current data.
    // Both steps went into name windows, so no comment was asked for although CommentInLog is on,
    // and the comment is the current one.
    EXPECT_EQ(replaced.identifier, 'a');
    EXPECT_EQ(replaced.name, "Daily");
    EXPECT_EQ(replaced.comment, "current comment");
    EXPECT_EQ(replaced.folder, "/current/");
    EXPECT_EQ(replaced.urls.GetSize(), 1);
    EXPECT_GT(replaced.date, old_date);

    // Cancel ends the command with no change; so does a run.
    prompter.asked.clear();
    prompter.answers = {msgbox::kIdCancel};
    left = AnswerInTurn({Type("Weekly")});
    d->OnAddCurrent();
    EXPECT_EQ(d->list()[1].comment, "Weekly comment");
    left = AnswerInTurn({Type("")});  // a set without a name could never be run
    d->OnAddCurrent();
    EXPECT_EQ(prompter.asked.back(), "予約セット名は必要です");
    // Changed with the dialog open. The refusal comes before the name window, so no step is
    // prepared for it.
    state.Downloading = true;
    d->OnAddCurrent();
    EXPECT_EQ(prompter.asked.back(), "実行中のデータは追加できません");
    EXPECT_EQ(d->list().GetSize(), 3);
}

TEST_F(ReserveListDlgTest, SixtyTwoSetsAreTheLimitOfBothCommands) {
    {
        // Filled through the list itself and saved before the dialog opens, so that the limit is
        // already reached at the start.
        CReserveList full;
        ASSERT_TRUE(full.Load(*store));
        FillToLimit(full);
        ASSERT_TRUE(full.Save(*store));
    }
    auto d = Open();
    const std::string limit = "予約セット数の上限(62セット)に達しているので\n新たに追加できません";
    // A new set is refused at once, before any window opens. Adding the current data asks for the
    // name first and refuses after it, so only the second command needs a step.
    d->OnNewSet();
    auto left = AnswerInTurn({Type("another")});
    d->OnAddCurrent();
    EXPECT_TRUE(left->empty());
    EXPECT_EQ(prompter.asked, (std::vector<std::string>{limit, limit}));
    EXPECT_EQ(d->list().GetSize(), 62);
}

TEST_F(ReserveListDlgTest, QueuedAndRunningSetsAreNeitherDeletedNorEdited) {
    Seed(*store, {"A", "B", "C", "D"});
    // B is both queued and the current set and so shows as running, C is only queued, and A and D
    // are free.
    state.PendingReserveSets = {"B", "C"};
    state.CurrentReserveSet = "B";
    state.Downloading = true;
    auto d = Open();
    EXPECT_EQ(Rows(*d, 2), (std::vector<std::string>{"", "実行中", "予約済", ""}));
    for (int id : {1, 1164, 1165}) EXPECT_FALSE(Control(*d, id)->isEnabled()) << id;

    SelectOnly(*d, {1});
    d->OnEdit();
    EXPECT_FALSE(d->editing());
    EXPECT_EQ(prompter.asked.back(), "実行予約に入っている予約セットは編集できません");

    prompter.asked.clear();
    // A mixed selection: A and D are deleted, while B and C are each refused with a message of
    // their own. One refusal doesn't stop the rest.
    SelectOnly(*d, {0, 1, 2, 3});
    d->OnDelete();
    const std::string refused =
        "実行予約に入っている予約セットは削除できません\nこの予約セットは削除されません";
    EXPECT_EQ(prompter.asked, (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(Rows(*d), (std::vector<std::string>{"B", "C"}));
    // The display order is kept as a string of identifiers, so the letters of the deleted sets,
    // 'a' and 'd', have to leave it too.
    EXPECT_EQ(d->list().display_order(), "bc");
    EXPECT_EQ(d->list().modified, 1);
}

TEST_F(ReserveListDlgTest, EditModeUpdatesAndCancels) {
    Seed(*store, {"A", "B"});
    auto d = Open();
    // Editing works on a single set, so of the two selected rows only one may stay selected.
    SelectOnly(*d, {0, 1});
    d->OnEdit();
    ASSERT_TRUE(d->editing());
    EXPECT_EQ(d->set_list().selectedItems().size(), 1);
    // While a set is being edited, the commands that could change the list or close the dialog are
    // off. The three hidden controls of the normal mode appear instead.
    for (int id : {1096, 1094, 1101, 1095, 1097, 1, 2}) EXPECT_FALSE(Control(*d, id)->isEnabled());
    for (int id : {1100, 1091, 1092}) EXPECT_FALSE(Control(*d, id)->isHidden()) << id;
    EXPECT_FALSE(FindControl<QLineEdit>(d.get(), 1071)->isReadOnly());
    EXPECT_TRUE(d->url_list().EditingEnabled());
    FindControl<QLineEdit>(d.get(), 1098)->setText("changed");
    d->url_list().SetChecked(1, true);
    // Cancelling has to fill the fields again from the stored set. The second address was seeded
    // unchecked, so the mark made above must be gone and the list must count as unmodified.
    d->OnCancelEdit();
    EXPECT_EQ(FindControl<QLineEdit>(d.get(), 1098)->text().toStdString(), "A comment");
    EXPECT_FALSE(d->url_list().Checked(1));
    EXPECT_EQ(d->list().modified, 0);

    // Noted to show that an edit doesn't count as making the set anew: the date and the identifier
    // stay, and only the edited fields change.
    const int32_t date = d->list()[0].date;
    d->OnEdit();
    FindControl<QLineEdit>(d.get(), 1098)->setText("changed");
    FindControl<QLineEdit>(d.get(), 1070)->setText("user");
    d->url_list().SetChecked(1, true);
    d->OnUpdate();
    EXPECT_FALSE(d->editing());
    const CReserveSet& set = d->list()[0];
    EXPECT_EQ(set.comment, "changed");
    EXPECT_EQ(set.user_name, "user");
    EXPECT_EQ(set.urls[1].check, 1);
    EXPECT_EQ(set.date, date);
    EXPECT_EQ(set.identifier, 'a');
    EXPECT_EQ(d->list().modified, 1);
    EXPECT_TRUE(Control(*d, 1)->isEnabled());
}

TEST_F(ReserveListDlgTest, RenameTakesOnlyANameNoRowShows) {
    Seed(*store, {"A", "B"});
    auto d = Open();
    struct Case {
        std::string text;
        bool refused;
    };
    // "b" clashes with the other row because letter case doesn't count. "A" is the row's own name
    // and is refused as well, since a row already shows it. Only "First" is free.
    const Case cases[] = {{"b", true}, {"A", true}, {"First", false}};
    for (const Case& c : cases) {
        prompter.asked.clear();
        SelectOnly(*d, {0});
        d->OnRename();
        // The label's editor exists only while editing, as a child of the list, so it is looked up
        // anew in each round.
        auto* editor = d->set_list().findChild<QLineEdit*>();
        ASSERT_TRUE(editor) << c.text;
        editor->setText(QString::fromStdString(c.text));
        d->set_list().setFocus();  // ends the label editing with the text
        QApplication::processEvents();
        EXPECT_EQ(prompter.asked.size(), c.refused ? 1U : 0U) << c.text;
    }
    // The two refused texts must leave no trace: the row and the list both hold the accepted name.
    EXPECT_EQ(Rows(*d), (std::vector<std::string>{"First", "B"}));
    EXPECT_EQ(d->list()[0].name, "First");
    EXPECT_EQ(d->list().modified, 1);
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});
}

TEST_F(ReserveListDlgTest, UpAndDownMoveTheRowItsMarkAndTheStoredOrder) {
    Seed(*store, {"A", "B", "C"});
    auto d = Open();
    SelectOnly(*d, {0});
    Mark(*d, 0);
    // Traced through: A B C stays as it is, then one step down gives B A C and the next gives B C
    // A. The mark and the selection travel with A.
    d->OnUp();  // the first row stays
    d->OnDown();
    d->OnDown();
    EXPECT_EQ(Rows(*d), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(Row(*d, 2)->checkState(0), Qt::Checked);
    EXPECT_TRUE(Row(*d, 2)->isSelected());
    d->OnDown();  // the last row stays
    // Row 1 now holds C, and moving it up gives C B A.
    SelectOnly(*d, {1});
    d->OnUp();
    EXPECT_EQ(Rows(*d), (std::vector<std::string>{"C", "B", "A"}));
    // A change of order alone counts as a change worth saving, so closing asks, and Yes writes the
    // new order.
    prompter.answers = {msgbox::kIdYes};
    d->reject();
    // Closing gives result 2 even though the list was saved. The caller can tell a run only by
    // kRunResult.
    EXPECT_EQ(d->result(), 2);
    EXPECT_EQ(StoredNames(*store), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(ReserveListDlgTest, CloseWithEachAnswer) {
    struct Case {
        int answer;
        bool closed;
        std::vector<std::string> stored;
    };
    // A is deleted in the dialog in each case. Cancel keeps the dialog open, No closes it and
    // leaves A in the store, and Yes closes it with an empty store.
    const Case cases[] = {{msgbox::kIdCancel, false, {"A"}},
                          {msgbox::kIdNo, true, {"A"}},
                          {msgbox::kIdYes, true, {}}};
    for (const Case& c : cases) {
        Seed(*store, {});
        {
            // Seed only adds, and the first two cases leave A stored. Without emptying the store,
            // the next case would start with two sets.
            CReserveList reset;
            ASSERT_TRUE(reset.Load(*store));
            reset.RemoveAll();
            ASSERT_TRUE(reset.Save(*store));
        }
        Seed(*store, {"A"});
        auto d = Open();
        SelectOnly(*d, {0});
        d->OnDelete();
        prompter.asked.clear();
        prompter.answers = {c.answer};
        d->reject();
        EXPECT_EQ(prompter.asked, std::vector<std::string>{"変更した予約リストを保存しますか"});
        EXPECT_EQ(d->isVisible(), !c.closed) << c.answer;
        EXPECT_EQ(StoredNames(*store), c.stored) << c.answer;
    }
}

TEST_F(ReserveListDlgTest, RunCollectsTheMarkedNamesAndSaves) {
    Seed(*store, {"A", "B", "C"});
    auto d = Open();
    d->OnRun();
    EXPECT_EQ(prompter.asked.back(), "予約セットが選択されていません");
    EXPECT_TRUE(d->isVisible());

    SelectOnly(*d, {1});
    d->OnDelete();
    // Marked from the bottom up, with B already gone. The names must come out in the order of the
    // rows, A before C, and not in the order of marking.
    Mark(*d, 1);
    Mark(*d, 0);
    // A queue that isn't empty makes the command ask before replacing it. No has to leave the
    // dialog open with its marks, so that the next call can go on from there.
    state.PendingReserveSets = {"X"};
    prompter.answers = {msgbox::kIdNo};
    d->OnRun();
    EXPECT_EQ(prompter.asked.back(), "すでに設定されている実行予約を置き換えます\nよろしいですか");
    EXPECT_TRUE(d->isVisible());

    d->OnRun();  // Yes
    EXPECT_EQ(d->result(), CReserveListDlg::kRunResult);
    EXPECT_EQ(d->marked_names(), (std::vector<std::string>{"A", "C"}));
    // Running saves the list on its way out: the deletion of B reaches the store without the
    // question that closing would ask.
    EXPECT_EQ(StoredNames(*store), (std::vector<std::string>{"A", "C"}));

    // A mark is set this time, so the refusal can only come from the running download.
    state.Downloading = true;
    auto again = Open();
    Mark(*again, 0);
    again->OnRun();
    EXPECT_EQ(prompter.asked.back(), "既にダウンロード実行中です");
    EXPECT_TRUE(again->isVisible());
}

TEST_F(ReserveListDlgTest, ASaveByAnotherCopyIsAskedAboutAndNoSilencesIt) {
    Seed(*store, {"A"});
    // Saved long ago, so that another copy's save differs within the same second too.
    ASSERT_TRUE(
        store->SetInt(platform::Hive::CurrentUser, reserve::ReserveListKey(), "LAST UPDATE", 1000));
    // Shortens the interval at which the dialog compares the store with what it loaded, so that
    // the test needn't wait for the normal one.
    context.change_check_ms = 10;
    auto d = Open();
    SelectOnly(*d, {0});
    d->OnDelete();  // an unsaved change
    const auto cli = testing_support::RunCli({"sets", "new", "Other", "-o", "/other"});
    ASSERT_EQ(cli.exit_code, 0) << cli.err;

    // Set before the events run, because the question comes from the timed check and is answered
    // as soon as it is asked.
    prompter.answers = {msgbox::kIdNo};
    ASSERT_TRUE(PumpUntil([&] { return !prompter.asked.empty(); }));
    EXPECT_EQ(prompter.asked[0],
              "他のプロセスにより予約リストが更新されました\n再ロードしますか"
              "\n※ただし再ロードすると現時点までの変更は破棄されます");
    // After No the dialog goes on with its own rows: A stays deleted and "Other" isn't shown.
    EXPECT_EQ(Rows(*d), std::vector<std::string>{});
    // No more questions in this opening, however often the store changes.
    ASSERT_EQ(testing_support::RunCli({"sets", "new", "Third", "-o", "/other"}).exit_code, 0);
    // Lets the timed check come round again after the second change, so that a repeated question
    // would be counted.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(prompter.asked.size(), 1U);

    // The save keeps what the other copy made and drops what this one deleted.
    prompter.answers = {msgbox::kIdYes};
    d->reject();
    EXPECT_EQ(StoredNames(*store), (std::vector<std::string>{"Other", "Third"}));

    // Yes reloads.
    auto reopened = Open();
    ASSERT_EQ(testing_support::RunCli({"sets", "delete", "Third"}).exit_code, 0);
    // Writes yet another stamp by hand, so that the change is noticed whatever second the delete
    // was saved in.
    ASSERT_TRUE(
        store->SetInt(platform::Hive::CurrentUser, reserve::ReserveListKey(), "LAST UPDATE", 1001));
    prompter.asked.clear();
    prompter.answers = {msgbox::kIdYes};
    ASSERT_TRUE(PumpUntil([&] { return !prompter.asked.empty(); }));
    // With nothing unsaved the question lacks the line about losing changes, which the first
    // opening did show.
    EXPECT_EQ(prompter.asked[0], "他のプロセスにより予約リストが更新されました\n再ロードしますか");
    EXPECT_EQ(Rows(*reopened), std::vector<std::string>{"Other"});
}

TEST_F(ReserveListDlgTest, TheEndOfAQueuedRunReloadsOrRefreshesTheStates) {
    Seed(*store, {"A", "B"});
    state.PendingReserveSets = {"A", "B"};
    state.CurrentReserveSet = "A";
    state.Downloading = true;
    auto d = Open();
    EXPECT_EQ(Rows(*d, 2), (std::vector<std::string>{"実行中", "予約済"}));

    // A ended and was deleted from the store; B runs now.
    {
        // Does by hand what the end of a run does to the store, since no real download runs in
        // this test.
        CReserveList list;
        ASSERT_TRUE(list.Load(*store));
        list.RemoveAt(0);
        ASSERT_TRUE(list.Save(*store));
    }
    // The state has to be up to date before the message is handled, as the dialog takes the row
    // states from it.
    state.PendingReserveSets = {"B"};
    state.CurrentReserveSet = "B";
    // The first argument tells whether the stored list was changed, the second which set has
    // ended.
    d->PostRunEnded(true, 'a');
    EXPECT_TRUE(prompter.asked.empty());  // posted, not sent
    QApplication::processEvents();
    // With nothing unsaved this is a plain notice ending in "再ロードします", not a question, and the
    // reload follows without a choice.
    EXPECT_EQ(prompter.asked, std::vector<std::string>{
                                  "他のプロセスにより予約リストが更新されました\n再ロードします"});
    EXPECT_EQ(Rows(*d), std::vector<std::string>{"B"});
    EXPECT_EQ(Rows(*d, 2), std::vector<std::string>{"実行中"});
    EXPECT_FALSE(Control(*d, 1)->isEnabled());

    // B ended without a change to the list; the queue is empty. The mark made meanwhile stays.
    state.PendingReserveSets.clear();
    state.Downloading = false;
    Mark(*d, 0);
    // Without a change to the list only the state column is refreshed. A full reload would build
    // the rows anew and could lose the mark.
    d->PostRunEnded(false, 'b');
    QApplication::processEvents();
    EXPECT_EQ(prompter.asked.size(), 1U);
    EXPECT_EQ(Rows(*d, 2), std::vector<std::string>{""});
    EXPECT_EQ(Row(*d, 0)->checkState(0), Qt::Checked);
    for (int id : {1, 1164, 1165}) EXPECT_TRUE(Control(*d, id)->isEnabled()) << id;

    // With unsaved changes the reload is asked, and No keeps them.
    SelectOnly(*d, {0});
    d->OnDelete();
    prompter.answers = {msgbox::kIdNo};
    d->PostRunEnded(true, 'b');
    QApplication::processEvents();
    EXPECT_EQ(prompter.asked.back(),
              "他のプロセスにより予約リストが更新されました\n再ロードしますか"
              "\n※ただし再ロードすると現時点までの変更は破棄されます");
    EXPECT_EQ(Rows(*d), std::vector<std::string>{});
}

TEST_F(ReserveListDlgTest, ReloadsWaitUntilTheCommandUnderWayHasEnded) {
    Seed(*store, {"A"});
    ASSERT_TRUE(
        store->SetInt(platform::Hive::CurrentUser, reserve::ReserveListKey(), "LAST UPDATE", 1000));
    context.change_check_ms = 10;
    auto d = Open();
    ASSERT_EQ(testing_support::RunCli({"sets", "new", "Other", "-o", "/other"}).exit_code, 0);
    // A value the test can't reach otherwise: if the step never ran, the comparison with 0 below
    // would fail instead of passing by chance.
    size_t asked_meanwhile = 99;
    // While the name window is open, both sources of a reload come up: the posted end of a run and
    // the timed check that notices the other copy's save. Neither may ask until the command is
    // over, as a reload would change the list under it.
    auto left = AnswerInTurn({[&](QWidget* name_window) {
        d->PostRunEnded(true, 'b');
        for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
        asked_meanwhile = prompter.asked.size();
        Type("New")(name_window);
    }});
    chosen_folder = std::nullopt;  // the command ends at the folder choice
    d->OnNewSet();
    EXPECT_TRUE(left->empty());
    EXPECT_EQ(asked_meanwhile, 0U);
    // The reload was only put off and not dropped, so the question has to come once the command
    // has returned.
    ASSERT_TRUE(PumpUntil([&] { return prompter.asked.size() >= 1; }));
    QApplication::processEvents();
    // Compares only the beginning, as the notice and the question share it and either may come
    // first.
    EXPECT_EQ(prompter.asked.front().rfind("他のプロセスにより予約リストが更新されました", 0), 0U);
}

TEST_F(ReserveListDlgTest, TheSetMenuGraysBesideTheRows) {
    Seed(*store, {"A"});
    auto d = Open();
    // Beside the rows there is no set to act on, so the same three commands are present but gray.
    for (bool on_row : {true, false}) {
        auto menu = d->BuildSetMenu(on_row);
        std::vector<std::string> texts;
        for (int id : {32774, 32775, 32776}) {
            auto* action = menu->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
            ASSERT_TRUE(action) << id;
            EXPECT_EQ(action->isEnabled(), on_row);
            texts.push_back(action->text().toStdString());
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"削除", "編集", "予約セット名の変更"}));
    }
    SelectOnly(*d, {0});
    // Triggers the menu's action instead of calling the method, which shows that the command
    // number is tied to deleting the selected row.
    d->BuildSetMenu(true)->findChild<QAction*>(QStringLiteral("cmd32774"))->trigger();
    EXPECT_EQ(d->list().GetSize(), 0);
}

TEST_F(ReserveListDlgTest, ExportAndImportThroughTheFileChooser) {
    Seed(*store, {"A", "B"});
    testing_support::TempDir files;
    // The chooser gives this path for both commands, so the import reads exactly what the export
    // wrote.
    chosen_file = (files.path() / "sets.rsf").string();
    auto d = Open();
    d->OnExport();
    SelectOnly(*d, {0, 1});
    d->OnDelete();
    d->OnImport();
    EXPECT_EQ(Rows(*d), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Title(*d), "[A]の内容");
    // A name the list holds is asked about: No leaves it.
    prompter.answers = {msgbox::kIdNo, msgbox::kIdNo};
    d->OnImport();
    EXPECT_EQ(Rows(*d), (std::vector<std::string>{"A", "B"}));
    chosen_file.clear();  // cancelled
    d->OnImport();
    // Still the two questions from before: neither the import into the emptied list nor the
    // cancelled one asked anything.
    EXPECT_EQ(prompter.asked.size(), 2U);
}

TEST_F(ReserveListDlgTest, ScreenshotsOfBothLayouts) {
    Seed(*store, {"毎日のニュース", "週末の写真", "ソフト更新"});
    state.PendingReserveSets = {"週末の写真"};
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    QDir().mkpath(folder);
    for (int big : {0, 1}) {
        settings.BigReserveMgr = big;
        auto d = Open();
        Mark(*d, 0);
        Mark(*d, 1);
        QApplication::processEvents();
        const QImage image = d->grab().toImage();
        // Holds at a device pixel ratio of 1, where one image pixel stands for one pixel of the
        // widget.
        EXPECT_EQ(image.size(), d->size());
        const QString name = big ? "dlg155_reserve_list_big.png" : "dlg150_reserve_list.png";
        EXPECT_TRUE(image.save(folder + "/" + name)) << name.toStdString();
    }
}

// The opener in the program: the main view's state in, the marked sets queued and the
// first loaded (and started with GoReserve).
class ReserveOpenerTest : public ui_test::ProgramTest {};

TEST_F(ReserveOpenerTest, RunMarkedQueuesAndLoadsTheFirst) {
    ASSERT_TRUE(Start());
    Seed(app.store(), {"A", "B"});
    // Given without a slash at the end; the set made from the view has to carry "/from/view/" with
    // one.
    view().SetSaveFolder("/from/view");
    list().AppendRow("http://example.com/view.zip", "", true);
    // With 0 the first set is loaded into the view but not started.
    app.settings().GoReserve = 0;
    bool open_while_shown = false;
    std::string current_folder;
    auto left = AnswerInTurn({[&](QWidget* w) {
        auto* d = static_cast<CReserveListDlg*>(w);
        open_while_shown = app.state().ReserveDialogOpen;
        // The reserve dialog is the active modal window here, so it becomes the base of this inner
        // call and the steps go to the windows opened above it.
        auto inner = AnswerInTurn({Type("Now"), Type("")});
        d->OnAddCurrent();
        current_folder = d->list()[2].folder;
        // Row 1 is marked before row 0, yet the queue below has to read A, B: the order of the
        // rows decides.
        d->set_list().topLevelItem(1)->setCheckState(0, Qt::Checked);
        d->set_list().topLevelItem(0)->setCheckState(0, Qt::Checked);
        d->OnRun();
    }});
    // Returns only when the dialog has closed, so everything after it sees the final state.
    frame().Command(32772)->trigger();
    EXPECT_TRUE(left->empty());
    EXPECT_TRUE(open_while_shown);
    EXPECT_FALSE(app.state().ReserveDialogOpen);
    EXPECT_EQ(current_folder, "/from/view/");
    EXPECT_EQ(app.state().PendingReserveSets, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(app.state().CurrentReserveSet, "A");
    EXPECT_EQ(list().Url(0), "http://example.com/A.zip");
    EXPECT_EQ(StoredNames(app.store()), (std::vector<std::string>{"A", "B", "Now"}));
    // One more pass of events, so that a start put off to the event loop would show in the check
    // that follows.
    QApplication::processEvents();
    EXPECT_FALSE(app.state().Downloading);

    // Button 1093 opens it too; with GoReserve the first set starts at once.
    app.settings().GoReserve = 1;
    testing_support::TempDir root, save;
    testing_support::WriteFile(root.path() / "a.txt", "a");
    testing_support::NginxPeer web(root.path());
    left = AnswerInTurn({[&](QWidget* w) {
        auto* d = static_cast<CReserveListDlg*>(w);
        d->set_list().topLevelItem(0)->setCheckState(0, Qt::Checked);
        CReserveSet& set = d->list()[0];
        set.folder = save.path().string() + "/";
        set.urls.RemoveAll();
        set.urls.AddNew(1, web.http_url() + "/a.txt", "");
        // The set was changed directly and not through a command of the dialog, so the list has to
        // be told by hand that it differs from the store.
        d->list().modified = 1;
        d->OnRun();
    }});
    prompter.answers = {msgbox::kIdYes};  // the queue of A and B is replaced
    Control<QPushButton>(1093)->click();
    // Waits for the start first. Waiting only for the end would succeed at once if the download
    // had not begun yet.
    ASSERT_TRUE(PumpUntil([&] { return left->empty() && app.state().Downloading; }));
    ASSERT_TRUE(PumpUntil([&] { return !app.state().Downloading; }));
    EXPECT_EQ(testing_support::ReadFile(save.path() / "a.txt"), "a");
}

TEST_F(ReserveOpenerTest, TheOpenDialogHearsTheEndOfAQueuedRun) {
    ASSERT_TRUE(Start());
    testing_support::TempDir root, save;
    testing_support::WriteFile(root.path() / "a.txt", "aaaa");
    testing_support::FaultPeer fault(root.path());
    {
        CReserveList list;
        ASSERT_TRUE(list.Load(app.store()));
        for (const char* name : {"a", "b"}) {
            auto set = std::make_unique<CReserveSet>();
            set->identifier = list.NextFreeId();
            set->name = name;
            set->folder = save.path().string() + "/";
            set->urls.AddNew(1, fault.url() + "/stall=1/a.txt", "");  // runs until stopped
            list.Add(std::move(set), true);
        }
        ASSERT_TRUE(list.Save(app.store()));
    }
    // The queue is set before the loading, and "a" then becomes the current set without the test
    // naming it. The dialog shows it as running because of that.
    app.state().PendingReserveSets = {"a", "b"};
    ASSERT_TRUE(view().LoadReserveSetIntoView("a", false));
    view().OnGo();
    ASSERT_TRUE(app.state().Downloading);
    auto left = AnswerInTurn({[&](QWidget* w) {
        auto* d = static_cast<CReserveListDlg*>(w);
        EXPECT_EQ(Rows(*d, 2), (std::vector<std::string>{"実行中", "予約済"}));
        // Written with :: because the fixture has a Control of its own, used above for button
        // 1093, which hides the free function.
        for (int id : {1, 1164, 1165}) EXPECT_FALSE(::Control(*d, id)->isEnabled()) << id;
        // Refused because of the running download, so the dialog stays open for the rest of the
        // step.
        d->OnRun();
        EXPECT_EQ(prompter.asked.back(), "既にダウンロード実行中です");
        // Stopped, the run ends and empties the queue: the dialog's states follow.
        view().OnStop();
        // The end of the run reaches the dialog through the event loop, so the step has to pump
        // events while the dialog is still open.
        EXPECT_TRUE(PumpUntil([&] { return Rows(*d, 2) == std::vector<std::string>{"", ""}; }));
        EXPECT_TRUE(app.state().PendingReserveSets.empty());
        for (int id : {1, 1164, 1165}) EXPECT_TRUE(::Control(*d, id)->isEnabled()) << id;
        // Closes the dialog from within the step; until then the trigger below doesn't return.
        d->reject();
    }});
    frame().Command(32772)->trigger();
    EXPECT_TRUE(left->empty());
    EXPECT_FALSE(app.state().Downloading);
}

}  // namespace

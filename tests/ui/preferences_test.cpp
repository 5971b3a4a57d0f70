// The preferences sheet (its pages, controls and enabling rules, the list preview, OK and
// Cancel through command 32771) and the About box (command 57664), offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "app/preferences.h"
#include "app/ui/about_dlg.h"
#include "app/ui/pref_sheet.h"
#include "app/ui/sound.h"
#include "engine/ui/log_viewer.h"
#include "platform/registry.h"
#include "platform/ui/up_down.h"
#include "strings/string_table.h"
#include "tests/engine/forwarding_session.h"
#include "tests/ui/ui_support.h"

using app::CAboutDlg;
using app::CopyIn;
using app::CPrefSheet;
using app::VersionRecord;
using platform::FindControl;
using settings::AppSettings;

namespace {

using ui_test::TestPrompter;

// A dial-up binding with two entries.
class FakeDialUp : public app::DialUp {
public:
    // With this object the sheet shows its dial-up page, seven tabs in all; the tests started
    // without it expect six.
    bool Bind() override { return true; }
    std::vector<std::string> EntryNames() override { return {"モバイル回線", "VPN 会社"}; }
};

// Stands in for a library without HTTP/1.1, around a real session.
class NoHttp11Session : public session_test::ForwardingSession {
public:
    using ForwardingSession::ForwardingSession;
    // The one answer that differs from the wrapped session. It makes the program take resuming as
    // unavailable.
    bool Http11Capable() const override { return false; }
};

// Reports a missing control by its id and still returns the null pointer, because a gtest ASSERT
// cannot be used in a function that returns a value. Tests that expect a control to be absent call
// FindControl directly.
template <class W = QWidget>
W* Ctl(const QWidget* parent, int id) {
    W* w = FindControl<W>(parent, id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Works for push buttons, radio buttons and check boxes alike. On a check box it toggles, so the
// result depends on the state before, and on a disabled button it does nothing.
void Click(const QWidget* parent, int id) {
    Ctl<QAbstractButton>(parent, id)->click();
}

QStringList TabCaptions(const CPrefSheet& sheet) {
    QStringList captions;
    for (int i = 0; i < sheet.tabs()->count(); ++i) captions << sheet.tabs()->tabText(i);
    return captions;
}

// Compared as a whole list, so the order of the pages is checked along with their captions.
const QStringList kSevenTabs = {"抽出",     "手動設定", "保存",          "接続・切断",
                                "ﾀﾞｳﾝﾛｰﾄﾞ", "その他",   "ファイルの種類"};

// A sheet over its own settings, without the program.
class SheetTest : public ::testing::Test {
protected:
    // The application has to exist before Open() builds the first widget.
    SheetTest() { dialog_test::App(); }

    // The sheet starts from a copy that CopyIn takes here, so a test sets its settings before this
    // call. A second call replaces the sheet, and references and control pointers from the earlier
    // one are then dead. Passing false for ras leaves out the dial-up page; false for resume means
    // a session without HTTP/1.1.
    CPrefSheet& Open(bool ras = true, bool resume = true) {
        sheet_ = std::make_unique<CPrefSheet>(settings, CopyIn(settings, ras, resume),
                                              std::vector<std::string>{"モバイル回線", "VPN 会社"},
                                              prompter, nullptr);
        return *sheet_;
    }

    AppSettings settings;
    TestPrompter prompter;
    // Declared last so that it is destroyed first, while the settings and the prompter it works
    // with still exist.
    std::unique_ptr<CPrefSheet> sheet_;
};

TEST_F(SheetTest, CaptionPagesAndButtons) {
    CPrefSheet& sheet = Open();
    EXPECT_EQ(sheet.windowTitle(), "Rakudaのプロパティ");
    EXPECT_EQ(TabCaptions(sheet), kSevenTabs);
    EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
    QStringList forms;
    // The object name tells which form a page was built from, so this checks the pages themselves
    // and not just their captions.
    for (int i = 0; i < sheet.tabs()->count(); ++i) forms << sheet.tabs()->widget(i)->objectName();
    EXPECT_EQ(forms,
              (QStringList{"dlg134", "dlg135", "dlg136", "dlg137", "dlg138", "dlg139", "dlg140"}));
    // OK and Cancel, no Apply.
    auto buttons = sheet.findChild<QDialogButtonBox*>()->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(Ctl<QPushButton>(&sheet, 1)->text(), "OK");
    EXPECT_TRUE(Ctl<QPushButton>(&sheet, 1)->isDefault());
    EXPECT_EQ(Ctl<QPushButton>(&sheet, 2)->text(), "キャンセル");
}

TEST_F(SheetTest, WithoutDialUpTheRasPageIsAbsent) {
    CPrefSheet& sheet = Open(false);
    // The other six keep their order when the page drops out.
    QStringList six = kSevenTabs;
    six.removeAll("接続・切断");
    EXPECT_EQ(TabCaptions(sheet), six);
    // The page must not exist at all. A page that was merely hidden would still be found here, and
    // so would its controls.
    EXPECT_EQ(sheet.findChild<QWidget*>("dlg137"), nullptr);
    EXPECT_EQ(FindControl<QWidget>(&sheet, 1174), nullptr);
}

struct TextCase {
    int id;
    const char* text;
};

TEST_F(SheetTest, ControlTextsAndLimits) {
    settings.RasAutoHangUp = settings.TimeoutHangup = 1;  // the minutes box usable
    CPrefSheet& sheet = Open();
    const TextCase texts[] = {
        {1124, "IMGﾀｸﾞなども抽出対象とする"},
        {1118, "解析するリンク階層を２段にする"},
        {1111, "厳密"},
        {1112, "普通"},
        {1113, "ルーズ"},
        {1024, "ファイルリスト表示(&L)..."},
        {1181, "既存のURLリストに追加(&A)"},
        {1007, "参照(&R)..."},
        {1156, "問い合わせる"},
        {1157, "上書きする"},
        {1158, "スキップする"},
        {1159, "Rakudaがリネームする"},
        {1182, "HTTP/1.1のﾘｼﾞｭｰﾑを使用する"},
        {1174, "必要時に自動的に電話をかける"},
        {1037, "ﾀﾞｳﾝﾛｰﾄﾞ終了後自動的に電話を切る"},
        {1160, "ﾀﾞｳﾝﾛｰﾄﾞ実行に制限時間を設ける"},
        {1035, "ﾀﾞｳﾝﾛｰﾄﾞ中は小さいﾀﾞｲｱﾛｸﾞにする"},
        {1144, "URLのリダイレクションを禁止する"},
        {1027, "ﾀﾞｳﾝﾛｰﾄﾞ終了時に音を鳴らす"},
        {1189, "BEEP"},
        {1190, "WAVE"},
        {1028, "保存ﾃﾞｨﾚｸﾄﾘにﾛｸﾞﾌｧｲﾙを作成する"},
        {1145, "HTML形式のﾛｸﾞﾌｧｲﾙを作成する"},
        {1036, "ﾛｸﾞﾌｧｲﾙにｺﾒﾝﾄを入れる"},
        {1034, "ﾂｰﾙﾋﾝﾄを使用する"},
        {1143, "予約設定ﾀﾞｲｱﾛｸﾞを閉じると即実行する"},
        {1186, "大きい予約ﾀﾞｲｱﾛｸﾞを使う"},
        {1091, "更新(&U)"},
    };
    for (const TextCase& c : texts) EXPECT_EQ(Ctl<QAbstractButton>(&sheet, c.id)->text(), c.text);
    const TextCase labels[] = {
        {1183, "電話を自動切断する設定のときは、\nRakudaが勝手にリネームします。"},
        {1184,
         "この場合失敗ファイルの\n削除は行われません。\nまた、常に上書きで\n保存ファイルを更新しま"
         "す"},
        {1176, "接続名："},
        {1177, "ただし、ﾀﾞｳﾝﾛｰﾄﾞ画面のﾁｪｯｸﾎﾞｯｸｽが優先します"},
        {1162, "終了までの時間（分）："},
    };
    for (const TextCase& c : labels) EXPECT_EQ(Ctl<QLabel>(&sheet, c.id)->text(), c.text);
    EXPECT_EQ(Ctl<QGroupBox>(&sheet, 1185)->title(), "同名ファイルがあった時");
    // The six type boxes carry the titles.
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(Ctl<QCheckBox>(&sheet, 1074 + n)->text().toStdString(), settings.Title[n]);
    QStringList actions;
    for (int i = 0; i < 3; ++i) actions << Ctl<QComboBox>(&sheet, 1167)->itemText(i);
    EXPECT_EQ(actions, (QStringList{"何もしない", "削除確認する", "削除する"}));

    const std::pair<int, int> limits[] = {{1044, 255}, {1051, 50}, {1126, 2},
                                          {1000, 255}, {1001, 80}, {1002, 4},
                                          {1003, 4},   {1132, 3},  {1130, 1}};
    // These limits count characters, not values: the box 1130 takes a single digit, and its range
    // is applied elsewhere, as the up-down test shows.
    for (auto [id, length] : limits)
        EXPECT_EQ(Ctl<QLineEdit>(&sheet, id)->maxLength(), length) << id;
    // Number boxes take digits only.
    for (int id : {1126, 1132, 1130}) {
        // Keys reach enabled boxes only, and 1132 is enabled by the two settings made at the top.
        // It has room for three characters, so "x" and "-" are refused for what they are and not
        // for want of space.
        QLineEdit* box = Ctl<QLineEdit>(&sheet, id);
        box->clear();
        QTest::keyClicks(box, "4x-");
        EXPECT_EQ(box->text(), "4") << id;
    }
}

TEST_F(SheetTest, TipsOfTheManualAndSavePagesStayWithoutToolHints) {
    settings.UseToolHint = 0;
    CPrefSheet& sheet = Open();
    // These controls share their ids with the string table, so the expected tip is loaded by the
    // control's own id. The tip of 1024 on the same sheet does follow the setting and is gone.
    for (int id : {1000, 1001, 1002, 1003, 1006, 1007})
        EXPECT_EQ(Ctl(&sheet, id)->toolTip().toStdString(), strings::Load(id)) << id;
    EXPECT_TRUE(Ctl(&sheet, 1024)->toolTip().isEmpty());
}

TEST_F(SheetTest, StoredValuesOutsideTheirRangeSelectTheDefaults) {
    // Two values out of range and one within it. Level 7 selects the middle button 1112 and policy
    // 9 selects 1156, while 3 is kept and shows that valid values are not reset.
    settings.AnalyzeLevel = 7;
    settings.ForceOverWrite = 9;
    settings.DLThreadNum = 3;
    CPrefSheet& sheet = Open();
    EXPECT_TRUE(Ctl<QRadioButton>(&sheet, 1112)->isChecked());
    EXPECT_TRUE(Ctl<QRadioButton>(&sheet, 1156)->isChecked());
    EXPECT_EQ(Ctl<QLineEdit>(&sheet, 1130)->text(), "3");
    // accept() reads the controls back into values(). The stray 7 and 9 are thereby replaced by 2
    // and 0 once the user confirms.
    sheet.accept();
    EXPECT_EQ(sheet.values().extract.AnalyzeLevel, 2);
    EXPECT_EQ(sheet.values().save.ForceOverWrite, 0);
}

TEST_F(SheetTest, OtherTypeBoxEnablesItsExtensionsAndTakesTheFocus) {
    settings.Check[5] = 0;
    CPrefSheet& sheet = Open();
    sheet.show();
    sheet.activateWindow();
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // hasFocus() check below could fail for reasons outside the sheet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QLineEdit* ext = Ctl<QLineEdit>(&sheet, 1051);
    EXPECT_FALSE(ext->isEnabled());
    // 1079 is the last of the six type boxes that start at 1074, which is why Check[5] was cleared
    // above: this click ticks it.
    Click(&sheet, 1079);
    EXPECT_TRUE(ext->isEnabled());
    EXPECT_TRUE(ext->hasFocus());
    // The whole text is selected, so typing replaces the old extensions.
    EXPECT_EQ(ext->selectedText(), ext->text());
    Click(&sheet, 1079);
    EXPECT_FALSE(ext->isEnabled());
}

TEST_F(SheetTest, ResumeBoxSwitchesThePolicyAndItsNote) {
    settings.UseResume = 0;
    CPrefSheet& sheet = Open();
    // The policy controls and the note 1184 are opposites: with resume off the policy is enabled
    // and the note hidden, with resume on the reverse.
    auto expect = [&](bool resume) {
        for (int id : {1185, 1156, 1157, 1158, 1159, 1183})
            EXPECT_EQ(Ctl(&sheet, id)->isEnabled(), !resume) << id;
        // The sheet is not shown in this test, so isVisible() would be false for both states.
        // isHidden() tells whether the control itself was hidden.
        EXPECT_EQ(Ctl(&sheet, 1184)->isHidden(), !resume);
    };
    expect(false);
    Click(&sheet, 1182);
    expect(true);
    Click(&sheet, 1182);
    expect(false);
}

TEST_F(SheetTest, WithoutHttp11ResumeCannotBeTicked) {
    // The stored setting asks for resume, but the session's lack of HTTP/1.1 overrides it: the box
    // opens unticked, and OK writes 0.
    settings.UseResume = 1;
    CPrefSheet& sheet = Open(true, false);
    QCheckBox* resume = Ctl<QCheckBox>(&sheet, 1182);
    EXPECT_FALSE(resume->isChecked());
    EXPECT_FALSE(resume->isEnabled());
    EXPECT_TRUE(Ctl(&sheet, 1185)->isEnabled());
    sheet.accept();
    EXPECT_EQ(sheet.values().save.UseResume, 0);
}

TEST_F(SheetTest, BeepBoxSwitchesTheModes) {
    settings.UseBeep = 1;
    CPrefSheet& sheet = Open();
    // The box opens ticked, so the first click turns it off and the second turns it on again.
    for (bool on : {false, true}) {
        Click(&sheet, 1027);
        for (int id : {1189, 1190}) EXPECT_EQ(Ctl(&sheet, id)->isEnabled(), on) << id;
    }
}

TEST_F(SheetTest, DialUpChain) {
    settings.RasAutoDial = 0;
    settings.RasAutoHangUp = 0;
    settings.TimeoutHangup = 0;
    CPrefSheet& sheet = Open();
    struct Step {
        int click;  // 0: as opened
        bool entry, limit_box, minutes;
    } steps[] = {
        {0, false, false, false},  {1174, true, false, false}, {1160, true, false, false},
        {1037, true, true, false}, {1160, true, true, true},   {1160, true, true, false},
        {1160, true, true, true},  {1037, true, false, false}, {1174, false, false, false},
    };
    for (const Step& s : steps) {
        if (s.click) Click(&sheet, s.click);
        for (int id : {1175, 1176}) EXPECT_EQ(Ctl(&sheet, id)->isEnabled(), s.entry) << s.click;
        EXPECT_EQ(Ctl(&sheet, 1160)->isEnabled(), s.limit_box) << s.click;
        for (int id : {1162, 1132, 1133})
            EXPECT_EQ(Ctl(&sheet, id)->isEnabled(), s.minutes) << s.click << " " << id;
    }
}

TEST_F(SheetTest, EntryListSelectsTheFirstNameThatBeginsWithTheStoredOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"VPN", "VPN 会社"}, {"モバイル回線", "モバイル回線"}, {"ない", ""}, {"", ""}};
    for (auto [stored, shown] : cases) {
        settings.RasDefaultEntry = stored;
        // Opened anew for each stored name, since the entry is chosen while the sheet is built.
        // The combo box has to be looked up again as well.
        CPrefSheet& sheet = Open();
        auto* entries = Ctl<QComboBox>(&sheet, 1175);
        EXPECT_EQ(entries->count(), 2);
        EXPECT_EQ(entries->currentText().toStdString(), shown) << stored;
        sheet.accept();
        // OK stores the full name that was matched: "VPN" goes in and "VPN 会社" comes out.
        EXPECT_EQ(sheet.values().ras.RasDefaultEntry, shown) << stored;
    }
}

TEST_F(SheetTest, UpDownStepsWithinItsRange) {
    CPrefSheet& sheet = Open();
    auto* box = Ctl<QLineEdit>(&sheet, 1130);
    auto* up_down = Ctl<platform::CUpDown>(&sheet, 1131);
    // The range is 1 to 3, and steps past either end stay there. A typed 9 is first brought down
    // to 3 and then stepped, which gives 2 and not 8.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"2", 1, "3"}, {"3", 1, "3"}, {"1", -1, "1"}, {"9", -1, "2"}, {"", 1, "2"}};
    for (auto [typed, delta, shown] : cases) {
        box->setText(typed);
        up_down->Step(delta);
        EXPECT_EQ(box->text(), shown) << typed << " " << delta;
    }
}

TEST_F(SheetTest, FileTypesUpdateAtOnceAndShowOnTheExtractionPage) {
    CPrefSheet& sheet = Open();
    // Titles and extensions alternate from 1081 on: type n has its title at 1081 + 2n and its
    // extensions at 1082 + 2n. So 1090 is the extensions of type 4, since 1082 + 8 = 1090.
    Ctl<QLineEdit>(&sheet, 1081)->setText("写真");
    Ctl<QLineEdit>(&sheet, 1090)->setText(".lha");
    // Typing alone changes nothing. The button 1091 writes straight into the program's settings,
    // without waiting for OK.
    EXPECT_EQ(settings.Title[0], "JPEGファイル");
    Click(&sheet, 1091);
    EXPECT_EQ(settings.Title[0], "写真");
    EXPECT_EQ(settings.Ext[4], ".lha");
    // The sheet is already on page 0, so selecting it directly would be no change of page. Going
    // away and back lets the page show the new title.
    sheet.tabs()->setCurrentIndex(6);
    sheet.tabs()->setCurrentIndex(0);
    EXPECT_EQ(Ctl<QCheckBox>(&sheet, 1074)->text(), "写真");
}

// The preview's text as the viewer would save it, or the message shown instead.
class PreviewTest : public SheetTest {
protected:
    // Clicks the preview button and returns what came of it: the saved file's bytes, or "message:
    // " and the prompt's text. If neither appears, the file is missing and the result is empty.
    // caption_ and base_shown_ keep the rest for the test to check.
    std::string Preview(const char* base, const char* pattern, const char* first,
                        const char* last) {
        CPrefSheet& sheet = Open();
        Ctl<QLineEdit>(&sheet, 1000)->setText(base);
        Ctl<QLineEdit>(&sheet, 1001)->setText(pattern);
        Ctl<QLineEdit>(&sheet, 1002)->setText(first);
        Ctl<QLineEdit>(&sheet, 1003)->setText(last);
        const std::string path = dir_.str() + "/preview.txt";
        // A test may call this more than once with the same directory, so an earlier file must not
        // pass for this call's output.
        std::remove(path.c_str());
        caption_.clear();
        // Answers the viewer, if one opens, by saving its text; stops with this call.
        QTimer answer;
        // An interval of 0 fires on each turn of the event loop, including the viewer's own loop
        // inside the click below. AnswerNextModal would not do here: when a message is shown no
        // viewer opens, and its wait would go on to the hang bound.
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* viewer = dynamic_cast<engine::CLogViewDlg*>(QApplication::activeModalWidget());
            if (!viewer) return;
            // Stopped before the viewer is used, so that further turns of the loop do not answer
            // it a second time.
            answer.stop();
            caption_ = viewer->windowTitle().toStdString();
            // Takes the place of the file chooser, which would otherwise be one more window to
            // answer.
            viewer->chooser = [&](QWidget*, const engine::SaveFileRequest&) {
                return QString::fromStdString(path);
            };
            Click(viewer, 1022);
            viewer->reject();
        });
        answer.start();
        // Messages pile up over the calls of one test, so a new one is recognised by the count and
        // not by the list being filled.
        const size_t asked = prompter.asked.size();
        Click(&sheet, 1024);
        base_shown_ = Ctl<QLineEdit>(&sheet, 1000)->text().toStdString();
        if (prompter.asked.size() > asked) return "message: " + prompter.asked.back();
        // Binary mode keeps the carriage returns, which the expected texts contain.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    testing_support::TempDir dir_;
    std::string caption_, base_shown_;
};

TEST_F(PreviewTest, ListsTheFilesOfTheRange) {
    const std::string dashes = std::string(62, '-') + "\r\n";
    EXPECT_EQ(Preview("http://www.example.com/pics", "%02d.jpg", "1", "3"),
              "ダウンロード予定ファイルの一覧\r\n" + dashes +
                  "http://www.example.com/pics/01.jpg\r\n"
                  "http://www.example.com/pics/02.jpg\r\n"
                  "http://www.example.com/pics/03.jpg\r\n" +
                  dashes + "合計： 3ファイルの予定です\r\n");
    EXPECT_EQ(caption_, "ファイルリスト表示");
    EXPECT_EQ(base_shown_, "http://www.example.com/pics/");
}

TEST_F(PreviewTest, RefusesAPatternWithoutConversionAndAReversedRange) {
    EXPECT_EQ(Preview("http://h/", "photo.jpg", "1", "3"),
              "message: ベースファイル名に書式指定子がありません");
    // %d is a conversion the preview accepts, so here the range is what it refuses.
    EXPECT_EQ(Preview("http://h/", "%d.jpg", "5", "3"),
              "message: オプション値の開始番号が終了番号より大きな値は指定できません");
    // A conversion the core does not take is never handed to a formatter.
    EXPECT_EQ(Preview("http://h/", "%s%n.jpg", "1", "2"),
              "message: ベースファイル名に書式指定子がありません");
}

// ---------------------------------------------------------------------------------------
// Command 32771 in the program

class PreferencesCommand : public ui_test::ProgramTest {
protected:
    // Starts the program with a silent sound function and a session opener that records the
    // openings. With http11_after_start false, the first session is real and later ones lack
    // HTTP/1.1, which imitates a capability lost when OK opens the session again.
    bool StartWith(bool dial_up, bool http11_after_start = true) {
        app::StartOptions options;
        options.prompter = &prompter;
        options.sound = [](bool, bool) {};
        if (dial_up) options.dial_up = std::make_unique<FakeDialUp>();
        options.session_opener = [this, http11_after_start](std::string agent,
                                                            const engine::inet::SessionOptions& o,
                                                            std::vector<std::string>* option_errors,
                                                            platform::Error* error) {
            // Recorded before the test of the size below, so a size of 1 stands for the opening at
            // the start.
            opened_timeouts.push_back(o.connect_timeout);
            auto real = engine::inet::OpenCurlSession(std::move(agent), o, option_errors, error);
            if (opened_timeouts.size() > 1 && !http11_after_start) {
                // The lambda's return type is deduced, so both returns must have the same type,
                // and the wrapper is converted to the base pointer here.
                return std::unique_ptr<engine::inet::Session>(
                    std::make_unique<NoHttp11Session>(std::move(real)));
            }
            return real;
        };
        return app.InitInstance({}, std::move(options));
    }

    // Runs command 32771 with `act` on the open sheet (which must close it).
    void WithSheet(std::function<void(CPrefSheet&)> act) {
        // The answer must be armed first, because trigger() opens the sheet and comes back after
        // it has closed. By then the work of OK or Cancel is done and a test can check its
        // effects.
        dialog_test::AnswerNextModal(
            [act](QWidget* modal) { act(*static_cast<CPrefSheet*>(modal)); });
        frame().Command(32771)->trigger();
    }

    // Reads what has reached the store, as opposed to the settings in memory. -99 marks a value
    // that is not there.
    int32_t Stored(const char* name) {
        return app.store().GetInt(platform::Hive::CurrentUser, settings::AppSectionKey("Settings"),
                                  name, -99);
    }

    // One element per session opened, so its size counts the openings and its values show the
    // options used.
    std::vector<uint32_t> opened_timeouts;
};

TEST_F(PreferencesCommand, OkCopiesBackSavesAndUpdatesTheView) {
    ASSERT_TRUE(StartWith(true));
    AppSettings& s = app.settings();
    // Clicks toggle the boxes, so the outcome below holds only from these starting values. A
    // different default stops the test here.
    ASSERT_EQ(s.BeepMode, 0);
    ASSERT_EQ(s.UseResume, 1);
    ASSERT_EQ(app::RegisteredSoundFile(app.store(), app::kSoundComplete), "");
    // Changed behind the sheet after the start, so that the timeout recorded for the second
    // opening proves it took the current settings.
    s.ConnectTimeout = 400000;
    int tabs = 0;
    WithSheet([&](CPrefSheet& sheet) {
        tabs = sheet.tabs()->count();
        // Typed past the upper end of 3. OK brings it down, and 3 is what the settings and the
        // store hold afterwards.
        Ctl<QLineEdit>(&sheet, 1130)->setText("9");
        Click(&sheet, 1190);  // WAVE
        Click(&sheet, 1036);  // no comment in the log
        Click(&sheet, 1034);  // no tool tips
        Click(&sheet, 1037);  // hang up after a run
        Ctl<QComboBox>(&sheet, 1175)->setCurrentIndex(1);
        Click(&sheet, 1);
    });
    EXPECT_EQ(tabs, 7);
    EXPECT_EQ(s.DLThreadNum, 3);
    EXPECT_EQ(s.BeepMode, 1);
    EXPECT_EQ(s.RasDefaultEntry, "VPN 会社");
    EXPECT_EQ(Stored("DLThreadNum"), 3);
    EXPECT_EQ(Stored("RasAutoHangUp"), 1);
    // Sound events, the session anew with the new options, and the main view.
    EXPECT_EQ(app::RegisteredSoundFile(app.store(), app::kSoundComplete), "ding.wav");
    EXPECT_EQ(opened_timeouts, (std::vector<uint32_t>{300000, 400000}));
    // The view must have been given the new session too, since the one it started with has been
    // replaced.
    EXPECT_EQ(view().controller().session(), app.session());
    EXPECT_FALSE(Control(1098)->isEnabled());
    EXPECT_TRUE(Control(1041)->toolTip().isEmpty());
    EXPECT_FALSE(view().ToolTipsOn());
    EXPECT_TRUE(Control<QCheckBox>(1121)->isChecked());
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(PreferencesCommand, ResumeOffKeepsTheSessionAndWaveOffRegistersNothing) {
    ASSERT_TRUE(StartWith(false));
    engine::inet::Session* before = app.session();
    int tabs = 0;
    WithSheet([&](CPrefSheet& sheet) {
        tabs = sheet.tabs()->count();
        Click(&sheet, 1182);  // resume off
        Click(&sheet, 1);
    });
    EXPECT_EQ(tabs, 6);
    EXPECT_EQ(app.settings().UseResume, 0);
    // With resume left on, OK opens a new session, as in the test above. With resume off it keeps
    // the old one. The count below is needed as well, since a new session could happen to lie at
    // the same address.
    EXPECT_EQ(app.session(), before);
    EXPECT_EQ(opened_timeouts.size(), 1u);
    EXPECT_EQ(app::RegisteredSoundFile(app.store(), app::kSoundComplete), "");
}

TEST_F(PreferencesCommand, ReopenedSessionWithoutHttp11SwitchesResumeOff) {
    ASSERT_TRUE(StartWith(false, false));
    // Confirms without a change. The session is opened again, comes back without HTTP/1.1, and
    // resume is then switched off with one message.
    WithSheet([](CPrefSheet& sheet) { Click(&sheet, 1); });
    EXPECT_EQ(opened_timeouts.size(), 2u);
    EXPECT_EQ(app.settings().UseResume, 0);
    EXPECT_FALSE(app.resume_capable());
    ASSERT_EQ(prompter.asked.size(), 1u);
    // rfind from position 0 tests for a beginning, so whatever follows in the message is left
    // open.
    EXPECT_EQ(prompter.asked[0].rfind(
                  "WinInet.dllのバージョンが古いためリジューム機能は使用できません", 0),
              0u);
}

TEST_F(PreferencesCommand, CancelDropsTheCopiesButKeepsUpdatedFileTypes) {
    ASSERT_TRUE(StartWith(false));
    const std::string before = app.settings().SaveDirectory;
    WithSheet([](CPrefSheet& sheet) {
        Ctl<QLineEdit>(&sheet, 1006)->setText("/elsewhere/");
        Ctl<QLineEdit>(&sheet, 1130)->setText("1");
        Ctl<QLineEdit>(&sheet, 1083)->setText("アーカイブ");
        Ctl<QLineEdit>(&sheet, 1084)->setText(".zip;.7z");
        // The two file type fields are committed by 1091 before Cancel. The directory and the
        // thread number live in the sheet's copies and are lost with them.
        Click(&sheet, 1091);
        Click(&sheet, 2);
    });
    const AppSettings& s = app.settings();
    EXPECT_EQ(s.SaveDirectory, before);
    EXPECT_EQ(s.DLThreadNum, 2);
    EXPECT_EQ(s.Title[1], "アーカイブ");
    EXPECT_EQ(s.Ext[1], ".zip;.7z");
    // Nothing was saved: the titles reach the store with the next save.
    EXPECT_EQ(app.store().GetString(platform::Hive::CurrentUser, settings::AppSectionKey("HTML"),
                                    "Title1", "none"),
              "none");
    // Cancel opens no new session.
    EXPECT_EQ(opened_timeouts.size(), 1u);
}

TEST_F(PreferencesCommand, ButtonOpensTheSheetOnlyWhenIdle) {
    ASSERT_TRUE(StartWith(false));
    int opened = 0;
    dialog_test::AnswerNextModal([&](QWidget* modal) {
        ++opened;
        static_cast<QDialog*>(modal)->reject();
    });
    // The sheet need not open within click() itself, so the loop below turns the events until the
    // answer has run.
    Control<QPushButton>(1039)->click();
    while (opened == 0) QApplication::processEvents();
    // During a run the command refuses: no sheet opens, nothing waits for one.
    app.state().Downloading = true;
    // A sheet opened here would block, because no answer is armed to close it.
    app::OnPreferences(app);
    app.state().Downloading = false;
    EXPECT_EQ(opened, 1);
}

// ---------------------------------------------------------------------------------------
// The About box

class AboutTest : public ::testing::Test {
protected:
    AboutTest() { dialog_test::App(); }

    // The addresses each button would open.
    std::vector<std::string> Opened(CAboutDlg& box) {
        std::vector<std::string> urls;
        // Collects the addresses so that no browser or mail program starts. The function refers to
        // the local list, so it serves just the two clicks made here. The home page comes first
        // and the mail address last, which is why callers can take back() for the mail.
        box.open_url = [&](const QUrl& url) { urls.push_back(url.toEncoded().toStdString()); };
        Click(&box, 1178);
        Click(&box, 1179);
        return urls;
    }
};

TEST_F(AboutTest, TextsAndAddresses) {
    CAboutDlg box(nullptr);
    EXPECT_EQ(box.objectName(), "dlg100");
    EXPECT_EQ(box.windowTitle(), "バージョン情報");
    EXPECT_EQ(Ctl<QLabel>(&box, 1017)->text(), "ラクダ Version 1.06.4");
    std::string notice;
    app::CVersionReader reader;
    // The notice is read from the record that the box uses by default, so the test does not repeat
    // its wording.
    ASSERT_TRUE(reader.Open(&app::ProgramVersionRecord()));
    ASSERT_TRUE(reader.LegalCopyright(&notice));
    EXPECT_EQ(Ctl<QLabel>(&box, 1018)->text().toStdString(), notice);
    EXPECT_EQ(Ctl<QPushButton>(&box, 1)->text(), "閉じる(&O)");
    EXPECT_TRUE(Ctl<QPushButton>(&box, 1)->isDefault());
    EXPECT_EQ(Ctl<QPushButton>(&box, 1179)->text().toStdString(), app::kMailAddress);
    EXPECT_EQ(Ctl<QPushButton>(&box, 1178)->text().toStdString(), app::kHomePageUrl);
    const std::string mail = app::kMailAddress;
    EXPECT_NE(mail.find("@example."), std::string::npos);
    EXPECT_EQ(
        Opened(box),
        (std::vector<std::string>{
            app::kHomePageUrl,
            "mailto:" + mail + "?subject=Rakuda%20v1.06.4%E3%81%AB%E3%81%A4%E3%81%84%E3%81%A6"}));
}

TEST_F(AboutTest, RecordsWithoutValuesKeepTheFormTexts) {
    const uint32_t japanese = app::ProgramVersionRecord().translations[0];
    // A copy, so erasing an entry leaves the program's own record whole for the other tests.
    VersionRecord no_notice = app::ProgramVersionRecord();
    no_notice.strings.erase(app::StringQueryPath(japanese, "LegalCopyright"));
    VersionRecord no_version = app::ProgramVersionRecord();
    no_version.strings.erase(app::StringQueryPath(japanese, "ProductVersion"));
    const std::string notice =
        app::ProgramVersionRecord().strings.at(app::StringQueryPath(japanese, "LegalCopyright"));
    const std::string mail = std::string("mailto:") + app::kMailAddress;
    const struct {
        const VersionRecord* record;
        const char* version;
        std::string rights;
        const char* subject;
    } cases[] = {
        {&no_notice, "ラクダ Version 1.06.4", "Copyright", "Rakuda%20v1.06.4"},
        {&no_version, "Version", notice, "Rakuda%20v"},
        {nullptr, "Version", "Copyright", "Rakuda%20v"},
    };
    for (const auto& c : cases) {
        CAboutDlg box(nullptr, c.record);
        EXPECT_EQ(Ctl<QLabel>(&box, 1017)->text(), c.version);
        EXPECT_EQ(Ctl<QLabel>(&box, 1018)->text().toStdString(), c.rights);
        EXPECT_EQ(Opened(box).back(),
                  mail + "?subject=" + c.subject + "%E3%81%AB%E3%81%A4%E3%81%84%E3%81%A6");
    }
}

// The box shows the program's icon (the built-in copy where the theme has none) in the
// one label that holds a picture.
bool ShowsAnIcon(QWidget* box) {
    // A label without a picture gives a null pixmap, so text labels are passed over.
    for (const auto* label : box->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) return true;
    return false;
}

TEST_F(AboutTest, CommandOpensTheBoxOverTheMainWindow) {
    ui_test::TestPrompter prompter;
    // Declared before the program so that it is removed after it.
    testing_support::TempHome home;
    app::CRakudaApp app;
    app::StartOptions options;
    options.prompter = &prompter;
    ASSERT_TRUE(app.InitInstance({}, std::move(options)));
    // The desktop matches the window to jp.kaze.Rakuda.desktop by this id.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "jp.kaze.Rakuda");
    EXPECT_FALSE(app.frame()->windowIcon().isNull());
    // The menu states are refreshed before the check. A disabled command would ignore trigger(),
    // and the answer armed below would wait in vain.
    app.frame()->UpdateMenuStates();
    ASSERT_TRUE(app.frame()->Command(57664)->isEnabled());
    std::string version;
    bool icon = false;
    QPoint centre, frame_centre;
    dialog_test::AnswerNextModal([&](QWidget* modal) {
        // Everything is read while the box is open and kept in locals, since the box may be gone
        // once trigger() returns.
        version = Ctl<QLabel>(modal, 1017)->text().toStdString();
        icon = ShowsAnIcon(modal);
        centre = modal->frameGeometry().center();
        frame_centre = app.frame()->frameGeometry().center();
        Click(modal, 1);
    });
    app.frame()->Command(57664)->trigger();
    EXPECT_EQ(version, "ラクダ Version 1.06.4");
    EXPECT_TRUE(icon);
    // Centres are whole pixels, so odd and even sizes can differ by one in each direction; 2
    // allows for both.
    EXPECT_LE((centre - frame_centre).manhattanLength(), 2);
    app.state().AutoRunMode = true;
    // This test runs its own program and not the fixture's, so it also has to end it.
    app.ExitInstance();
}

}  // namespace

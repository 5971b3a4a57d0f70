/*
 * Builds the pages of the preferences sheet and ties each control to a field of that page's
 * record. The helpers of CPrefPage fill a control from its field and register a callback that
 * reads it back; nothing typed reaches the record until TakeControls runs those callbacks. Slots
 * such as ApplyResumeRule only enable, disable or hide controls. The button handlers that need
 * current values call TakeControls first, and the file-type page can also write to the settings
 * directly.
 */
#include "app/ui/pref_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/qt_text.h"
#include "engine/prompter.h"
#include "engine/ui/log_viewer.h"
#include "extract/serial_list.h"
#include "platform/ui/control_id.h"
#include "platform/ui/up_down.h"
#include "reserve/ui/folder_dialog.h"
#include "settings/settings.h"

using platform::ControlId;
using platform::CUpDown;
using platform::FindControl;
using platform::MakeNumberBox;
using platform::Numbered;

namespace app {

namespace {

QString U8(const char* text) {
    return QString::fromUtf8(text);
}

// A label as a screen reader says it, as Qt names a label's buddy: without the mnemonic's
// marker.
QString SpokenText(const QLabel* label) {
    // text() returns a copy, so the label itself keeps its marker. "ベースURL(&U)：" is spoken as
    // "ベースURL(U)：".
    return label->text().remove('&');
}

// A row of widgets, left-aligned.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
    // The row has no parent yet; the layout it is added to takes ownership. The trailing stretch
    // takes the spare width, which keeps the widgets at the left.
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch();
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Controls bound to copies

CPrefPage::CPrefPage(int form, const char* caption) : caption_(U8(caption)) {
    setObjectName(QStringLiteral("dlg%1").arg(form));
}

// Copies each control into its field, in the order the controls were made. The callbacks only read
// the controls, so this can run many times, as the preview and update buttons make it do.
void CPrefPage::TakeControls() {
    for (const auto& take : take_) take();
}

// The callbacks made by the helpers hold the control's pointer and a reference to the field. The
// record a page was built on must therefore outlive its last TakeControls.
void CPrefPage::OnTake(std::function<void()> take) {
    take_.push_back(std::move(take));
}

// Any non-zero value shows as checked, but it is read back as 1: a stored 5 becomes 1 even if the
// box was never touched.
QCheckBox* CPrefPage::Check(int id, const char* text, int32_t& copy) {
    auto* box = Numbered(new QCheckBox(U8(text), this), id);
    box->setChecked(copy != 0);
    OnTake([box, &copy] { copy = box->isChecked() ? 1 : 0; });
    return box;
}

QLineEdit* CPrefPage::Edit(int id, std::string& copy, int max_length) {
    auto* edit = Numbered(new QLineEdit(Qs(copy), this), id);
    // Zero or less leaves Qt's own limit. The text is already in the box here, and setMaxLength
    // cuts it if it is longer, so the shortened text is what goes back to the field.
    if (max_length > 0) edit->setMaxLength(max_length);
    OnTake([edit, &copy] { copy = Std(edit->text()); });
    return edit;
}

// Joins an edit and its arrows in one widget. The number stays text in the field; the range is
// given to the arrows, while the edit gets only a digit count. Edit creates the box as a child of
// the page, and adding it to the row moves it into the joint widget.
QWidget* CPrefPage::NumberEdit(int edit_id, int up_down_id, std::string& copy, int digits,
                               int minimum, int maximum) {
    auto* box = new QWidget(this);
    QLineEdit* edit = Edit(edit_id, copy);
    MakeNumberBox(edit, digits);
    // Two digits wider than needed plus 8 pixels, so a box for 2 digits has room for "0000".
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(digits + 2, '0')) + 8);
    auto* up_down = Numbered(new CUpDown(edit, minimum, maximum, box), up_down_id);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit);
    row->addWidget(up_down);
    // Besides passing on the focus, this is how Label finds the edit inside the joint widget.
    box->setFocusProxy(edit);
    return box;
}

std::vector<QRadioButton*> CPrefPage::Radios(
    const std::vector<std::pair<int, const char*>>& buttons, int32_t first, int32_t& copy) {
    // The group makes exactly these buttons exclude one another. Without it Qt would go by the
    // parent widget, and the buttons all start as children of the page.
    auto* group = new QButtonGroup(this);
    std::vector<QRadioButton*> radios;
    for (const auto& [id, text] : buttons) {
        auto* radio = Numbered(new QRadioButton(U8(text), this), id);
        // The vector's size is the index of the button being made. With first 1 and a field of 2,
        // the second button is checked; a field outside the range checks none.
        radio->setChecked(copy == first + static_cast<int32_t>(radios.size()));
        group->addButton(radio);
        radios.push_back(radio);
    }
    // The vector is captured by value because the local one ends with this call. If no button is
    // checked, the field keeps its value.
    OnTake([radios, first, &copy] {
        for (size_t i = 0; i < radios.size(); ++i) {
            if (radios[i]->isChecked()) copy = first + static_cast<int32_t>(i);
        }
    });
    return radios;
}

QComboBox* CPrefPage::IndexCombo(int id, const std::vector<const char*>& items, int32_t& copy) {
    auto* combo = Numbered(new QComboBox(this), id);
    for (const char* item : items) combo->addItem(U8(item));
    // The item's index is the stored value. A value without an item selects nothing, instead of
    // the first item that Qt picks by itself when a combo is filled.
    combo->setCurrentIndex(copy >= 0 && copy < combo->count() ? copy : -1);
    // With no item chosen the stored value stays.
    OnTake([combo, &copy] {
        if (combo->currentIndex() >= 0) copy = combo->currentIndex();
    });
    return combo;
}

// Makes a label and, given a buddy, ties the two so that a mnemonic in the text moves the focus
// there. An id of 0 leaves the label unnumbered, which is enough unless FindControl has to reach
// it later.
QLabel* CPrefPage::Label(int id, const char* text, QWidget* buddy) {
    auto* label = new QLabel(U8(text), this);
    if (id > 0) Numbered(label, id);
    if (buddy) {
        // A number box's label names its edit, and its arrows go by the same name.
        label->setBuddy(buddy->focusProxy() ? buddy->focusProxy() : buddy);
        // A plain edit has no such children, so the loop does nothing for it.
        for (CUpDown* arrows : buddy->findChildren<CUpDown*>()) {
            arrows->setAccessibleName(SpokenText(label));
        }
    }
    return label;
}

void CPrefPage::AlwaysTip(QWidget* control) {
    // The tip is looked up by the control's own number, so the control must have been through
    // Numbered before.
    control->setToolTip(NumberedText(ControlId(control)));
}

// ---------------------------------------------------------------------------------------
// 134 "抽出"

CPrefExtractPage::CPrefExtractPage(PrefExtractValues& values, const settings::AppSettings& settings)
    : CPrefPage(134, "抽出"), settings_(settings) {
    auto* layout = new QVBoxLayout(this);
    QLineEdit* url = Edit(1044, values.HtmlURL, 255);
    layout->addWidget(Label(0, "HTMLドキュメントのＵＲＬ", url));
    layout->addWidget(url);

    auto* types =
        new QGroupBox(U8("抽出するファイルの種類 (大文字小文字の判別はしていません)"), this);
    auto* grid = new QGridLayout(types);
    // Types fill the grid by columns: 0 to 2 go to column 0 and 3 to 5 to column 2. The sixth, n =
    // 5, lands at row 2, column 2, right beside its extension box at column 3. The captions are
    // empty until OnSetActive sets them.
    for (int n = 0; n < 6; ++n) {
        types_[n] = Check(1074 + n, "", values.Check[n]);
        grid->addWidget(types_[n], n % 3, (n / 3) * 2);
    }
    other_ext_ = Edit(1051, values.Ext5, 50);
    grid->addWidget(other_ext_, 2, 3);
    layout->addWidget(types);
    // toggled reports later changes only, so the first state is set by hand. Calling OnOtherType
    // instead would also select the text and move the focus while the page is being built.
    other_ext_->setEnabled(types_[5]->isChecked());
    connect(types_[5], &QCheckBox::toggled, this, &CPrefExtractPage::OnOtherType);

    layout->addWidget(Check(1124, "IMGﾀｸﾞなども抽出対象とする", values.IMG_TAG));
    layout->addWidget(Check(1118, "解析するリンク階層を２段にする", values.Link2ndLevel));
    QWidget* retries = NumberEdit(1126, 1127, values.RetryCount, 2, 0, 99);
    layout->addLayout(Row({Label(0, "ｻｰﾊﾞｰ高負荷時のﾘﾄﾗｲ回数", retries), retries}));

    auto* level = new QGroupBox(U8("解析レベル"), this);
    auto* level_row = new QHBoxLayout(level);
    // The levels count from 1, hence the first value given to Radios: 1 checks the first button
    // and 3 the last.
    for (QRadioButton* radio :
         Radios({{1111, "厳密"}, {1112, "普通"}, {1113, "ルーズ"}}, 1, values.AnalyzeLevel)) {
        level_row->addWidget(radio);
    }
    layout->addWidget(level);
    layout->addStretch();
}

// Titles are read afresh from the settings on each activation, so the names applied by the
// file-type page's update button appear here. Titles typed there but not yet applied do not.
void CPrefExtractPage::OnSetActive() {
    for (size_t n = 0; n < types_.size(); ++n) types_[n]->setText(Qs(settings_.Title[n]));
}

void CPrefExtractPage::OnOtherType() {
    const bool on = types_[5]->isChecked();
    // Enabled before setFocus, since a disabled widget cannot take the focus. Switching the type
    // off keeps the text, which is still read back.
    other_ext_->setEnabled(on);
    if (!on) return;
    other_ext_->selectAll();
    other_ext_->setFocus();
}

// ---------------------------------------------------------------------------------------
// 135 "手動設定"

CPrefManualPage::CPrefManualPage(PrefManualValues& values, engine::Prompter& prompter)
    : CPrefPage(135, "手動設定"), values_(values), prompter_(prompter) {
    auto* grid = new QGridLayout;
    base_url_ = Edit(1000, values.BaseURL, 255);
    QLineEdit* file_name = Edit(1001, values.BaseFilename, 80);
    QLineEdit* first = Edit(1002, values.StartNumber, 4);
    QLineEdit* last = Edit(1003, values.EndNumber, 4);
    grid->addWidget(Label(0, "ベースURL(&U)：", base_url_), 0, 0);
    grid->addWidget(base_url_, 0, 1);
    grid->addWidget(Label(0, "ベースファイル名(&F)：", file_name), 1, 0);
    grid->addWidget(file_name, 1, 1);
    QLabel* range = Label(0, "オプション値(&O)：", first);
    grid->addWidget(range, 2, 0);
    // The label's buddy is the first box, so the second would have no name for a screen reader. It
    // gets the range label's text with "～" added.
    last->setAccessibleName(SpokenText(range) + U8("～"));
    grid->addLayout(Row({first, Label(0, "～"), last}), 2, 1);
    for (QWidget* box : {base_url_, file_name, first, last}) AlwaysTip(box);

    auto* preview = Numbered(new QPushButton(U8("ファイルリスト表示(&L)..."), this), 1024);
    connect(preview, &QPushButton::clicked, this, &CPrefManualPage::OnPreview);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(Row({preview}));
    layout->addWidget(Check(1181, "既存のURLリストに追加(&A)", values.ManualAppend));
    layout->addStretch();
}

void CPrefManualPage::OnPreview() {
    // The preview works on the record, so what has been typed must be taken in first.
    TakeControls();
    // empty() is tested first because back() needs at least one character. The completed URL also
    // goes into the edit; otherwise the next TakeControls would bring back the one without the
    // slash.
    if (values_.BaseURL.empty() || values_.BaseURL.back() != '/') {
        values_.BaseURL = extract::WithTrailingSlash(values_.BaseURL);
        base_url_->setText(Qs(values_.BaseURL));
    }
    // The pattern is parsed, never used as a format: a bad conversion is refused here.
    std::string text;
    platform::Error error;
    if (!extract::SerialPreviewText(values_.BaseURL, values_.BaseFilename,
                                    extract::SerialNumber(values_.StartNumber),
                                    extract::SerialNumber(values_.EndNumber), &text, &error)) {
        // A refused pattern ends here with its reason, before any viewer opens. The record keeps
        // what was taken in, including the completed URL.
        prompter_.MessageBox(error.detail, engine::msgbox::kOk | engine::msgbox::kIconWarning);
        return;
    }
    engine::LogViewOptions options;
    options.caption = U8("ファイルリスト表示");
    options.placement = window();
    engine::CLogViewDlg viewer(text, options, this);
    viewer.exec();
}

// ---------------------------------------------------------------------------------------
// 136 "保存"

CPrefSavePage::CPrefSavePage(PrefSaveValues& values, bool resume_available, bool use_shell)
    : CPrefPage(136, "保存"), use_shell_(use_shell) {
    folder_ = Edit(1006, values.SaveDirectory);
    auto* browse = Numbered(new QPushButton(U8("参照(&R)..."), this), 1007);
    connect(browse, &QPushButton::clicked, this, &CPrefSavePage::OnBrowse);
    AlwaysTip(folder_);
    AlwaysTip(browse);

    policy_ = Numbered(new QGroupBox(U8("同名ファイルがあった時"), this), 1185);
    auto* policy_layout = new QVBoxLayout(policy_);
    // The button's index is the policy: 0 asks, 1 overwrites, 2 skips and 3 renames.
    for (QRadioButton* radio : Radios({{1156, "問い合わせる"},
                                       {1157, "上書きする"},
                                       {1158, "スキップする"},
                                       {1159, "Rakudaがリネームする"}},
                                      0, values.ForceOverWrite)) {
        policy_layout->addWidget(radio);
    }
    rename_note_ = Label(1183, "電話を自動切断する設定のときは、\nRakudaが勝手にリネームします。");
    resume_ = Check(1182, "HTTP/1.1のﾘｼﾞｭｰﾑを使用する", values.UseResume);
    resume_note_ = Label(1184,
                         "この場合失敗ファイルの\n削除は行われません。\nまた、常に上書きで\n"
                         "保存ファイルを更新します");
    // The box is cleared as well as disabled, because TakeControls also reads disabled controls
    // and would otherwise return a stored 1.
    if (!resume_available) {
        resume_->setChecked(false);
        resume_->setEnabled(false);
    }
    connect(resume_, &QCheckBox::toggled, this, &CPrefSavePage::ApplyResumeRule);
    // Called once by hand, since the signal was connected only after the box got its first state.
    ApplyResumeRule();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(0, "保存ディレクトリ(&D)：", folder_));
    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(folder_);
    folder_row->addWidget(browse);
    layout->addLayout(folder_row);
    auto* policy_row = new QHBoxLayout;
    policy_row->addWidget(policy_);
    policy_row->addWidget(rename_note_);
    layout->addLayout(policy_row);
    auto* resume_row = new QHBoxLayout;
    resume_row->addWidget(resume_, 0, Qt::AlignTop);
    resume_row->addWidget(resume_note_);
    layout->addLayout(resume_row);
    layout->addStretch();
}

// Disabling the group disables the radio buttons that its layout took in. They keep their choice,
// so the overwrite policy is read back unchanged while resume is on.
void CPrefSavePage::ApplyResumeRule() {
    const bool resume = resume_->isChecked();
    policy_->setEnabled(!resume);
    rename_note_->setEnabled(!resume);
    resume_note_->setVisible(resume);
}

void CPrefSavePage::OnBrowse() {
    // The dialog works on a local string, and only an answer of 1 puts it into the edit. The
    // record itself changes at the next TakeControls.
    std::string folder = Std(folder_->text());
    if (reserve::ChooseFolder(use_shell_, this, &folder, "") == 1) folder_->setText(Qs(folder));
}

// ---------------------------------------------------------------------------------------
// 137 "接続・切断"

CPrefRasPage::CPrefRasPage(PrefRasValues& values, const std::vector<std::string>& entry_names)
    : CPrefPage(137, "接続・切断") {
    auto_dial_ = Check(1174, "必要時に自動的に電話をかける", values.RasAutoDial);
    auto* entries = Numbered(new QComboBox(this), 1175);
    for (const std::string& name : entry_names) entries->addItem(Qs(name));
    // Filling an empty combo selects its first item, so the selection is cleared before the
    // search. It stays clear when no entry matches.
    entries->setCurrentIndex(-1);
    // The first entry whose name begins with the stored one; none for an empty name.
    for (int i = 0; !values.RasDefaultEntry.empty() && i < entries->count(); ++i) {
        if (Std(entries->itemText(i)).starts_with(values.RasDefaultEntry)) {
            entries->setCurrentIndex(i);
            break;
        }
    }
    // Unlike IndexCombo, this writes back a missing choice too, as an empty entry name.
    OnTake([entries, &values] {
        values.RasDefaultEntry = entries->currentIndex() < 0 ? "" : Std(entries->currentText());
    });
    hang_up_ = Check(1037, "ﾀﾞｳﾝﾛｰﾄﾞ終了後自動的に電話を切る", values.RasAutoHangUp);
    time_limit_ = Check(1160, "ﾀﾞｳﾝﾛｰﾄﾞ実行に制限時間を設ける", values.TimeoutHangup);
    QWidget* minutes = NumberEdit(1132, 1133, values.TimeoutHangupTime, 3, 1, 999);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(auto_dial_);
    layout->addLayout(Row({Label(1176, "接続名：", entries), entries}));
    layout->addWidget(hang_up_);
    layout->addWidget(Label(1177, "ただし、ﾀﾞｳﾝﾛｰﾄﾞ画面のﾁｪｯｸﾎﾞｯｸｽが優先します"));
    layout->addWidget(time_limit_);
    layout->addLayout(Row({Label(1162, "終了までの時間（分）：", minutes), minutes}));
    layout->addStretch();

    // One slot serves all three boxes because their rules depend on each other; it works out the
    // whole state again on each change.
    for (QCheckBox* box : {auto_dial_, hang_up_, time_limit_})
        connect(box, &QCheckBox::toggled, this, &CPrefRasPage::ApplyEnablingRules);
    ApplyEnablingRules();
}

// The label and combo of the entry follow automatic dialling. The time limit can be chosen only
// with automatic hang-up, and its minutes need both: with the limit checked but hang-up off, they
// are disabled while the check mark stays. The controls are found by number and used without a
// null test, so the constructor must create them all before the first call.
void CPrefRasPage::ApplyEnablingRules() {
    const bool dial = auto_dial_->isChecked(), hang_up = hang_up_->isChecked();
    for (int id : {1176, 1175}) FindControl<QWidget>(this, id)->setEnabled(dial);
    time_limit_->setEnabled(hang_up);
    const bool limit = hang_up && time_limit_->isChecked();
    for (int id : {1162, 1132, 1133}) FindControl<QWidget>(this, id)->setEnabled(limit);
}

// ---------------------------------------------------------------------------------------
// 138 "ﾀﾞｳﾝﾛｰﾄﾞ"

CPrefDLPage::CPrefDLPage(PrefDLValues& values) : CPrefPage(138, "ﾀﾞｳﾝﾛｰﾄﾞ") {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Check(1035, "ﾀﾞｳﾝﾛｰﾄﾞ中は小さいﾀﾞｲｱﾛｸﾞにする", values.SmallDialog));
    layout->addWidget(Check(1144, "URLのリダイレクションを禁止する", values.DisableRedirection));
    beep_ = Check(1027, "ﾀﾞｳﾝﾛｰﾄﾞ終了時に音を鳴らす", values.UseBeep);
    // The index is the stored mode, 0 for the first button and 1 for the second. The buttons are
    // kept in modes_ so that ApplyBeepRule can reach them.
    modes_ = Radios({{1189, "BEEP"}, {1190, "WAVE"}}, 0, values.BeepMode);
    auto* beep_row = new QHBoxLayout;
    beep_row->addWidget(beep_);
    for (QRadioButton* radio : modes_) beep_row->addWidget(radio);
    beep_row->addStretch();
    layout->addLayout(beep_row);
    connect(beep_, &QCheckBox::toggled, this, &CPrefDLPage::ApplyBeepRule);
    ApplyBeepRule();

    QWidget* threads = NumberEdit(1130, 1131, values.DLThreadNum, 1, 1, 3);
    layout->addLayout(Row({Label(0, "ﾀﾞｳﾝﾛｰﾄﾞに使用するｽﾚｯﾄﾞ数：", threads), threads}));
    QComboBox* action =
        IndexCombo(1167, {"何もしない", "削除確認する", "削除する"}, values.CompleteReserveAction);
    layout->addLayout(Row({Label(0, "正常終了した予約ｾｯﾄは", action), action}));
    layout->addWidget(Label(0,
                            "削除確認を選択していても、\n自動実行中や自動切断設定時などは\n"
                            "確認なしに削除されます。"));
    layout->addStretch();
}

void CPrefDLPage::ApplyBeepRule() {
    // Disabled buttons keep their choice, so the mode survives switching the sound off and on.
    for (QRadioButton* radio : modes_) radio->setEnabled(beep_->isChecked());
}

// ---------------------------------------------------------------------------------------
// 139 "その他"

CPrefEtcPage::CPrefEtcPage(PrefEtcValues& values) : CPrefPage(139, "その他") {
    auto* logs = new QGroupBox(U8("ログファイル"), this);
    auto* log_layout = new QVBoxLayout(logs);
    // Check makes its boxes children of the page; adding them to this layout moves them into the
    // group.
    log_layout->addLayout(Row({Check(1028, "保存ﾃﾞｨﾚｸﾄﾘにﾛｸﾞﾌｧｲﾙを作成する", values.AutoLogSave),
                               Label(0, "(_RakudaXX.log  XX=0...99)")}));
    log_layout->addWidget(Check(1145, "HTML形式のﾛｸﾞﾌｧｲﾙを作成する", values.CreateHtmlLog));
    log_layout->addWidget(Check(1036, "ﾛｸﾞﾌｧｲﾙにｺﾒﾝﾄを入れる", values.CommentInLog));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logs);
    layout->addWidget(Check(1034, "ﾂｰﾙﾋﾝﾄを使用する", values.UseToolHint));
    layout->addWidget(Check(1143, "予約設定ﾀﾞｲｱﾛｸﾞを閉じると即実行する", values.GoReserve));
    layout->addWidget(Check(1186, "大きい予約ﾀﾞｲｱﾛｸﾞを使う", values.BigReserveMgr));
    layout->addStretch();
}

// ---------------------------------------------------------------------------------------
// 140 "ファイルの種類"

CPrefFTypePage::CPrefFTypePage(PrefFTypeValues& values, settings::AppSettings& settings)
    : CPrefPage(140, "ファイルの種類"), values_(values), settings_(settings) {
    auto* grid = new QGridLayout;
    const char* const columns[] = {"表示タイトル", "使用する拡張子"};
    grid->addWidget(Label(0, columns[0]), 0, 1);
    grid->addWidget(Label(0, columns[1]), 0, 2);
    for (int n = 0; n < 5; ++n) {
        const std::string row = "TYPE_" + std::to_string(n) + ":";
        grid->addWidget(Label(0, row.c_str()), n + 1, 0);
        // Titles and extensions take alternate numbers: row 0 has 1081 and 1082, row 4 has 1089
        // and 1090. The update button's 1091 comes right after, so a sixth row would collide with
        // it.
        QLineEdit* title = Edit(1081 + 2 * n, values.Title[static_cast<size_t>(n)]);
        QLineEdit* ext = Edit(1082 + 2 * n, values.Ext[static_cast<size_t>(n)]);
        // Each box is named by its row and its column ("TYPE_0: 表示タイトル").
        title->setAccessibleName(U8(row.c_str()) + ' ' + U8(columns[0]));
        ext->setAccessibleName(U8(row.c_str()) + ' ' + U8(columns[1]));
        grid->addWidget(title, n + 1, 1);
        grid->addWidget(ext, n + 1, 2);
    }
    // Gives the spare width to the extensions, whose lists can be longer than a title.
    grid->setColumnStretch(2, 1);
    auto* update = Numbered(new QPushButton(U8("更新(&U)"), this), 1091);
    connect(update, &QPushButton::clicked, this, &CPrefFTypePage::OnUpdateTypes);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(
        Label(0, "拡張子はﾋﾟﾘｵﾄﾞから指定して下さい。\n\n複数指定時はｾﾐｺﾛﾝで区切って下さい。"));
    layout->addLayout(Row({update}));
    layout->addStretch();
}

// Takes the boxes into the record and writes them to the settings at once, without waiting for the
// sheet's OK. The extraction page picks up the new titles when it is next activated.
void CPrefFTypePage::OnUpdateTypes() {
    TakeControls();
    ApplyFileTypes(values_, settings_);
}

}  // namespace app

#include "extract/ui/extract_url_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <initializer_list>

#include "engine/prompter.h"
#include "extract/frame_tree.h"
#include "extract/ui/blink_label.h"
#include "extract/ui/extract_sheet.h"
#include "extract/ui/url_drop.h"
#include "platform/ui/control_id.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using platform::Numbered;

namespace extract {

namespace {

// The index is the type slot, shared with type_flags and the settings' titles, so the order
// matters. The last slot is the box that goes with the free extension field.
constexpr int kTypeBoxes[kTypeSlots] = {1074, 1075, 1076, 1077, 1078, 1079};
// A button's index plus one is its analysis level; CheckedLevel and FillControls both rely on this
// order.
constexpr int kLevelButtons[3] = {1111, 1112, 1113};
constexpr const char* kLevelTexts[3] = {"厳密", "普通", "ルーズ"};
constexpr int kMaxUrlLength = 255;
constexpr int kMaxOtherLength = 50;
constexpr int kBlinkMs = 200;
constexpr int kRecentSaveFailed = 9307;

}  // namespace

CExtractUrlPage::CExtractUrlPage(CExtractSheet& sheet)
    : CExtractPage(sheet, kPageUrl, "ＵＲＬとファイルの指定"),
      owner_(sheet.prompter(),
             [this](FetchResult result, CHtmlDownInfo* job) { OnFetchDone(result, job); }) {
    url_ = Numbered(new QComboBox(this), 1044);
    url_->setEditable(true);
    url_->lineEdit()->setMaxLength(kMaxUrlLength);
    url_->setInsertPolicy(QComboBox::NoInsert);

    auto* type_group = new QGroupBox(
        QStringLiteral("抽出するファイルの種類 (大文字小文字の判別はしていません)"), this);
    auto* type_grid = new QGridLayout(type_group);
    for (int i = 0; i < kTypeSlots; ++i) {
        types_[i] = Numbered(new QCheckBox(type_group), kTypeBoxes[i]);
        type_grid->addWidget(types_[i], i / 3, i % 3);
    }
    other_ = Numbered(new QLineEdit(type_group), 1051);
    other_->setMaxLength(kMaxOtherLength);
    type_grid->addWidget(other_, 2, 0, 1, 3);
    connect(types_[5], &QCheckBox::toggled, this, [this](bool on) {
        other_->setEnabled(on);
        if (!on) return;
        other_->selectAll();
        other_->setFocus();
    });

    img_ = Numbered(new QCheckBox(QStringLiteral("IMGﾀｸﾞなども抽出対象とする"), this), 1124);
    two_level_ =
        Numbered(new QCheckBox(QStringLiteral("解析するリンク階層を２段にする"), this), 1118);
    retry_ = Numbered(new QSpinBox(this), 1126);
    retry_->setRange(0, 99);
    auto* level_group = new QGroupBox(QStringLiteral("解析レベル"), this);
    auto* level_row = new QHBoxLayout(level_group);
    for (int i = 0; i < 3; ++i) {
        levels_[i] = Numbered(new QRadioButton(QString::fromUtf8(kLevelTexts[i]), level_group),
                              kLevelButtons[i]);
        level_row->addWidget(levels_[i]);
    }
    busy_ = new CBlinkLabel(this);

    auto* retry_row = new QHBoxLayout;
    // The labels name their boxes for a screen reader.
    auto* retry_label = new QLabel(QStringLiteral("ｻｰﾊﾞｰ高負荷時のﾘﾄﾗｲ回数"), this);
    retry_label->setBuddy(retry_);
    retry_row->addWidget(retry_label);
    retry_row->addWidget(retry_);
    retry_row->addStretch();
    auto* layout = new QVBoxLayout(this);
    auto* url_label = new QLabel(QStringLiteral("HTMLドキュメントのＵＲＬ"), this);
    url_label->setBuddy(url_);
    layout->addWidget(url_label);
    layout->addWidget(url_);
    layout->addWidget(type_group);
    layout->addWidget(img_);
    layout->addWidget(two_level_);
    layout->addLayout(retry_row);
    layout->addWidget(level_group);
    layout->addWidget(busy_);
    layout->addStretch();
    FillControls();
    setAcceptDrops(true);
    TakeDropsOverFields(this);
}

void CExtractUrlPage::FillControls() {
    const settings::AppSettings& s = sheet().settings();
    for (const std::string& url : LoadRecentHtmlUrls(*sheet().context().store)) {
        url_->addItem(QString::fromStdString(url));
    }
    const std::string& page = sheet().context().page_url;
    url_->setCurrentText(QString::fromStdString(page.empty() ? s.HtmlURL : page));
    for (int i = 0; i < kTypeSlots; ++i) {
        types_[i]->setText(QString::fromStdString(s.Title[i]));
        types_[i]->setChecked(sheet().type_flags[i] != 0);
    }
    other_->setText(QString::fromStdString(sheet().other_extensions));
    other_->setEnabled(types_[5]->isChecked());
    two_level_->setChecked(s.Link2ndLevel != 0);
    img_->setChecked(s.IMG_TAG != 0);
    retry_->setValue(sheet().retry_count);
    const int level = sheet().jobs[0].analysis_level;
    levels_[level >= kLevelStrict && level <= kLevelLoose ? level - 1 : 1]->setChecked(true);
}

bool CExtractUrlPage::OnSetActive() {
    sheet().SetWizardButtons(CExtractSheet::kNext);
    // Makes the next press of Next start a fetch and not jump to the target of an earlier one.
    set_next_page(kStayOnPage);
    CHtmlDownInfo& first = sheet().jobs[0];
    first.found_files.RemoveAll();
    first.pages_to_follow.RemoveAll();
    // last_url_ stays empty until Next has left this page once, so the first showing keeps the URL
    // from the settings.
    if (!last_url_.empty()) url_->setCurrentText(QString::fromStdString(last_url_));
    return true;
}

int CExtractUrlPage::CheckedLevel() const {
    for (int i = 0; i < 3; ++i) {
        if (levels_[i]->isChecked()) return i + 1;
    }
    return kLevelNormal;
}

void CExtractUrlPage::SetControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{url_, img_, two_level_, retry_}) {
        w->setEnabled(enabled);
    }
    for (QCheckBox* box : types_) box->setEnabled(enabled);
    for (QRadioButton* button : levels_) button->setEnabled(enabled);
    // The free field needs both conditions: unlocking the page with the last box unticked must
    // leave it disabled.
    other_->setEnabled(enabled && types_[5]->isChecked());
}

// The first pass only starts the fetch. The second runs after OnFetchDone has set a target and
// stores the choices in the sheet, so a fetch that fails leaves the sheet's copies and the recent
// list unchanged.
int CExtractUrlPage::OnWizardNext() {
    if (next_page() == kStayOnPage) {
        StartFetch();
        return kStayOnPage;
    }
    last_url_ = url_->currentText().toStdString();
    for (int i = 0; i < kTypeSlots; ++i) sheet().type_flags[i] = types_[i]->isChecked();
    sheet().other_extensions = other_->text().toStdString();
    sheet().retry_count = retry_->value();
    sheet().jobs[0].analysis_level = CheckedLevel();
    // Must follow the assignment of last_url_, which is the entry it promotes.
    SaveRecentList();
    return next_page();
}

void CExtractUrlPage::SaveRecentList() {
    std::vector<std::string> urls;
    for (int i = 0; i < url_->count(); ++i) urls.push_back(url_->itemText(i).toStdString());
    PromoteRecentHtmlUrl(urls, last_url_);
    url_->clear();
    for (const std::string& url : urls) url_->addItem(QString::fromStdString(url));
    url_->setCurrentText(QString::fromStdString(last_url_));
    if (!SaveRecentHtmlUrls(*sheet().context().store, urls)) {
        sheet().prompter().MessageBox(strings::Load(kRecentSaveFailed),
                                      engine::msgbox::kIconWarning);
    }
}

void CExtractUrlPage::StartFetch() {
    CHtmlDownInfo& first = sheet().jobs[0];
    if (first.fetching()) return;
    const auto& dial = sheet().context().dial_if_needed;
    // Asked before anything changes, so a refusal leaves the page with its buttons and controls as
    // they were. An empty function skips the question.
    if (dial && !dial()) return;
    sheet().SetWizardButtons(0);
    SetControlsEnabled(false);
    busy_->Start(kBlinkMs);
    first.analysis_level = CheckedLevel();
    first.page_url = url_->currentText().toStdString();
    first.mode = two_level_->isChecked() ? kModeTwoLevels : kModeOneLevel;
    first.img_option = img_->isChecked() ? 1 : 0;
    // The job keeps five flags for the fixed types; the sixth box goes to other_flag, together
    // with the text of the free field.
    for (int i = 0; i < 5; ++i) first.type_flags[i] = types_[i]->isChecked() ? 1 : 0;
    first.other_flag = types_[5]->isChecked() ? 1 : 0;
    first.other_extensions = other_->text().toStdString();
    first.retry_count = retry_->value();
    first.found_files.RemoveAll();
    first.pages_to_follow.RemoveAll();
    // Drops the previous document along with the lists above, so that results of an earlier fetch
    // do not mix with this one.
    first.SetDocument("", false);
    first.StartFetch(&owner_, sheet().context().session);
}

void CExtractUrlPage::OnFetchDone(FetchResult result, CHtmlDownInfo* job) {
    if (result == FetchResult::Stopped) return;  // Cancel stopped it: the sheet is going
    busy_->Stop();
    SetControlsEnabled(true);
    // After a syntax error Next stays usable: the message asks for another try at a lower
    // analysis level.
    sheet().SetWizardButtons(CExtractSheet::kNext);
    if (result != FetchResult::Ok) {
        sheet().prompter().MessageBox(job->error_text, engine::msgbox::kIconWarning);
        return;
    }
    if (job->IsFrameset()) {
        set_next_page(kPageFrame);
    } else {
        set_next_page(PageAfterAnalysis(job->AnalyzeHtml(sheet().prompter())));
        if (next_page() == kStayOnPage) {
            sheet().prompter().MessageBox(kFatalAnalysisMessage, engine::msgbox::kIconWarning);
        }
    }
    if (next_page() != kStayOnPage) sheet().PressNext();
}

void CExtractUrlPage::OnCancel() {
    sheet().jobs[0].StopFetch();
}

void CExtractUrlPage::dragEnterEvent(QDragEnterEvent* event) {
    AcceptDragAsCopy(event);
}

void CExtractUrlPage::dropEvent(QDropEvent* event) {
    const QString url = TakeDroppedUrl(event, window());
    // A drop without a usable URL keeps the present text; a good one only fills the field, and the
    // fetch still waits for Next.
    if (!url.isEmpty()) url_->setCurrentText(url);
}

}  // namespace extract

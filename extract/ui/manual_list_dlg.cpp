#include "extract/ui/manual_list_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "engine/prompter.h"
#include "engine/ui/log_viewer.h"
#include "extract/serial_list.h"
#include "extract/ui/url_drop.h"
#include "platform/error.h"
#include "platform/ui/button_row.h"
#include "platform/ui/control_id.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using platform::Numbered;

namespace extract {

namespace {

// QLineEdit applies these limits in UTF-16 units, to text set by code as well as to typing. Four
// typed digits keep a number at 9999 or below.
constexpr int kMaxBaseLength = 255;
constexpr int kMaxPatternLength = 90;
constexpr int kMaxNumberLength = 4;
constexpr int kListButton = 1024, kListButtonTip = 1004;

// NoInsert keeps Enter from adding the typed text to the drop-down, so the stored history changes
// only through accept.
QComboBox* HistoryBox(QWidget* parent, int id, int max_length,
                      const std::vector<std::string>& history, const std::string& text) {
    auto* box = Numbered(new QComboBox(parent), id);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setMaxLength(max_length);
    for (const std::string& entry : history) {
        if (!entry.empty()) box->addItem(QString::fromStdString(entry));
    }
    // Set after the items, because adding the first item to an empty combo box selects it and
    // would overwrite this text.
    box->setCurrentText(QString::fromStdString(text));
    return box;
}

// The validator stops typed non-digits but lets the field be empty. It doesn't check text set by
// code, such as the initial value. The edit owns the validator.
QLineEdit* NumberEdit(QWidget* parent, int id, const std::string& text) {
    auto* edit = Numbered(new QLineEdit(QString::fromStdString(text), parent), id);
    edit->setMaxLength(kMaxNumberLength);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

}  // namespace

CManualListDlg::CManualListDlg(settings::AppSettings& settings, engine::Prompter& prompter,
                               QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter) {
    setObjectName(QStringLiteral("dlg141"));
    setWindowTitle(QStringLiteral("手動リスト設定"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    base_ = HistoryBox(this, 1000, kMaxBaseLength, settings.RecentBaseURLs, settings.BaseURL);
    pattern_ = HistoryBox(this, 1001, kMaxPatternLength, settings.RecentBaseFilenames,
                          settings.BaseFilename);
    start_ = NumberEdit(this, 1002, settings.StartNumber);
    end_ = NumberEdit(this, 1003, settings.EndNumber);
    append_ = Numbered(new QCheckBox(QStringLiteral("既存のURLリストに追加(&A)"), this), 1181);
    append_->setChecked(settings.ManualAppend != 0);
    for (int id : {1000, 1001, 1002, 1003}) {
        platform::FindControl<QWidget>(this, id)->setToolTip(
            QString::fromStdString(strings::Load(id)));
    }
    auto* list =
        Numbered(new QPushButton(QStringLiteral("ファイルリスト表示(&L)..."), this), kListButton);
    list->setToolTip(QString::fromStdString(strings::Load(kListButtonTip)));
    auto* ok = Numbered(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = Numbered(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 2);
    ok->setDefault(true);
    connect(list, &QPushButton::clicked, this, &CManualListDlg::ShowPreview);
    connect(ok, &QPushButton::clicked, this, &CManualListDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CManualListDlg::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ベースURL："), base_);
    form->addRow(QStringLiteral("ファイル名："), pattern_);
    form->addRow(QStringLiteral("開始番号："), start_);
    form->addRow(QStringLiteral("終了番号："), end_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(append_);
    layout->addLayout(platform::ButtonRow({list}, {ok, cancel}));
    setAcceptDrops(true);
    TakeDropsOverFields(this);
}

bool CManualListDlg::append() const {
    return append_->isChecked();
}

// Writes the corrected text back so that the user sees the base the list is built from.
std::string CManualListDlg::CorrectedBase() {
    const std::string base = WithTrailingSlash(base_->currentText().toStdString());
    base_->setCurrentText(QString::fromStdString(base));
    return base;
}

int CManualListDlg::Number(const QLineEdit* edit) const {
    return SerialNumber(edit->text().toStdString());
}

// Works on a local text only: neither result_ nor the histories change. The base is corrected
// first, so its box changes even when the preview then fails.
void CManualListDlg::ShowPreview() {
    const std::string base = CorrectedBase();
    std::string text;
    platform::Error error;
    if (!SerialPreviewText(base, pattern_->currentText().toStdString(), Number(start_),
                           Number(end_), &text, &error)) {
        prompter_.MessageBox(error.detail, engine::msgbox::kOk);
        return;
    }
    engine::LogViewOptions options;
    options.caption = QStringLiteral("ファイルリスト表示");
    engine::CLogViewDlg viewer(text, options, this);
    viewer.exec();
}

// Returning without QDialog::accept keeps the dialog open for another try.
void CManualListDlg::accept() {
    const std::string pattern = pattern_->currentText().toStdString();
    std::vector<std::string> urls;
    platform::Error error;
    // The range is tested before the pattern, then the base gets its "/".
    if (!BuildSerialList(WithTrailingSlash(base_->currentText().toStdString()), pattern,
                         Number(start_), Number(end_), &urls, &error)) {
        prompter_.MessageBox(error.detail, engine::msgbox::kOk);
        return;
    }
    // The box is rewritten only after the list was built, so a failed OK leaves the typed base as
    // it was. The history gets the corrected form.
    const std::string base = CorrectedBase();
    result_ = std::move(urls);
    PromoteRecent(settings_.RecentBaseURLs, base);
    PromoteRecent(settings_.RecentBaseFilenames, pattern);
    QDialog::accept();
}

void CManualListDlg::dragEnterEvent(QDragEnterEvent* event) {
    AcceptDragAsCopy(event);
    // The browser is usually in front during a drag, so the dialog is brought forward as the
    // target.
    raise();
    activateWindow();
}

// A drop without a URL changes nothing, and one without a file name replaces the base but keeps
// the current pattern.
void CManualListDlg::dropEvent(QDropEvent* event) {
    const QString dropped = TakeDroppedUrl(event, this);
    if (dropped.isEmpty()) return;
    const DroppedUrl split = SplitDroppedUrl(dropped.toStdString());
    base_->setCurrentText(QString::fromStdString(split.base_url));
    if (!split.has_file_name) return;
    pattern_->setCurrentText(QString::fromStdString(split.file_name));
    pattern_->setFocus();
    // The digits' place counted in characters, not bytes.
    const std::string& name = split.file_name;
    // Offsets in split are UTF-8 bytes, while the selection counts UTF-16 units. For "写01.jpg"
    // with digits_start 3 and digits_length 2, chars(3) is 1 and chars(5) is 3, so the selection
    // starts at 1 with length 2. Typing then replaces the digits, for instance with a number
    // conversion.
    const auto chars = [&](size_t bytes) {
        return static_cast<int>(QString::fromStdString(name.substr(0, bytes)).size());
    };
    const int start = chars(split.digits_start);
    pattern_->lineEdit()->setSelection(start,
                                       chars(split.digits_start + split.digits_length) - start);
}

// On cancel, list stays untouched. The URLs are copied out because the dialog is destroyed on
// return.
bool RunManualListDlg(QWidget* parent, settings::AppSettings& settings, engine::Prompter& prompter,
                      ManualList* list) {
    CManualListDlg dialog(settings, prompter, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    list->urls = dialog.result();
    list->append = dialog.append();
    return true;
}

}  // namespace extract

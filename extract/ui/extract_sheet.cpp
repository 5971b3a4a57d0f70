#include "extract/ui/extract_sheet.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "extract/ui/extract_download_page.h"
#include "extract/ui/extract_frame_page.h"
#include "extract/ui/extract_sel_pages.h"
#include "extract/ui/extract_url_page.h"
#include "platform/ui/button_row.h"
#include "platform/ui/control_id.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using platform::Numbered;

namespace extract {

// Pages start without a parent; AddPage gives them to the stacked widget, which then owns them.
// The object name carries the dialog number, as in dlg142.
CExtractPage::CExtractPage(CExtractSheet& sheet, int id, const char* caption)
    : QWidget(nullptr), sheet_(sheet), id_(id), caption_(QString::fromUtf8(caption)) {
    setObjectName(QStringLiteral("dlg%1").arg(id));
}

CExtractSheet::CExtractSheet(const ExtractContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("CExtractSheet"));
    setWindowTitle(QString::fromStdString(strings::Load(3008)));
    // Topmost, so that links can be dragged onto it from a browser.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    const settings::AppSettings& s = settings();
    retry_count = s.RetryCount;
    other_extensions = s.Ext[5];
    std::copy(s.Check.begin(), s.Check.end(), type_flags.begin());
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].slot = static_cast<int>(i) + 1;
        jobs[i].page_url = s.HtmlURL;
        jobs[i].analysis_level = s.AnalyzeLevel;
        std::copy(s.Ext.begin(), s.Ext.begin() + 5, jobs[i].type_extensions.begin());
    }

    caption_ = new QLabel(this);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    stack_ = new QStackedWidget(this);
    back_ = Numbered(new QPushButton(QStringLiteral("< 戻る(&B)"), this), kBackId);
    next_ = Numbered(new QPushButton(QStringLiteral("次へ(&N) >"), this), kNextId);
    finish_ = Numbered(new QPushButton(QStringLiteral("完了"), this), kFinishId);
    auto* cancel = Numbered(new QPushButton(QStringLiteral("キャンセル"), this), kCancelId);
    // Return presses the highlighted 次へ or 完了 wherever the keyboard is: when a pressed
    // button grays out or goes, the focus passes on to キャンセル, which would take Return.
    for (QPushButton* b : {back_, next_, finish_, cancel}) b->setAutoDefault(false);
    next_->setDefault(true);
    connect(back_, &QPushButton::clicked, this, &CExtractSheet::Back);
    connect(next_, &QPushButton::clicked, this, &CExtractSheet::Next);
    connect(finish_, &QPushButton::clicked, this, &CExtractSheet::Finish);
    connect(cancel, &QPushButton::clicked, this, &CExtractSheet::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(stack_, 1);
    layout->addLayout(platform::ButtonRow({}, {back_, next_, finish_, cancel}));

    AddPage(new CExtractUrlPage(*this));
    AddPage(new CExtractFramePage(*this));
    AddPage(new CExtractSelURLPage(*this));
    AddPage(new CExtractDownloadPage(*this));
    AddPage(new CExtractSelFilePage(*this));
    ShowPage(kPageUrl, +1);
}

// The jobs are destroyed before the pages, which are child widgets deleted later by the base
// class, so a page's destructor must not touch a job.
CExtractSheet::~CExtractSheet() {
    for (CHtmlDownInfo& job : jobs) job.StopFetch();
}

void CExtractSheet::AddPage(CExtractPage* page) {
    pages_[page->id()] = page;
    stack_->addWidget(page);
}

CExtractPage* CExtractSheet::Page(int id) const {
    const auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : it->second;
}

// kStayOnPage stands for "no such page": the first page with direction -1 gives index -1 and ends
// there.
int CExtractSheet::Neighbour(int id, int direction) const {
    const auto* it = std::find(std::begin(kPageOrder), std::end(kPageOrder), id);
    const auto index = std::distance(std::begin(kPageOrder), it) + direction;
    return index >= 0 && index < std::ssize(kPageOrder) ? kPageOrder[index] : kStayOnPage;
}

void CExtractSheet::ShowPage(int id, int direction) {
    for (; id != kStayOnPage; id = Neighbour(id, direction)) {
        CExtractPage* page = Page(id);
        current_ = id;
        // The walk keeps its direction, so a frame page that declines on the way back leads
        // further back and not forward again.
        if (!page->OnSetActive()) continue;
        stack_->setCurrentWidget(page);
        caption_->setText(page->caption());
        return;
    }
}

// Back and Next are greyed out, while Finish takes the place of Next: kBack | kFinish = 5 hides
// Next and makes Finish the default. Cancel is not in the mask and stays usable during a fetch,
// when the mask is 0.
void CExtractSheet::SetWizardButtons(int buttons) {
    back_->setEnabled(buttons & kBack);
    next_->setEnabled(buttons & kNext);
    next_->setVisible(!(buttons & kFinish));
    finish_->setVisible(buttons & kFinish);
    (buttons & kFinish ? finish_ : next_)->setDefault(true);
}

// Calls Next itself and does not click the button, so it works while the button is disabled, as at
// the end of the frame page's fetch.
void CExtractSheet::PressNext() {
    QMetaObject::invokeMethod(
        this, [this] { Next(); }, Qt::QueuedConnection);
}

void CExtractSheet::Next() {
    const int target = Page(current_)->OnWizardNext();
    if (target == kStayOnPage) return;
    ShowPage(target == kInOrder ? Neighbour(current_, +1) : target, +1);
}

void CExtractSheet::Back() {
    const int target = Page(current_)->OnWizardBack();
    if (target == kStayOnPage) return;
    ShowPage(target == kInOrder ? Neighbour(current_, -1) : target, -1);
}

void CExtractSheet::Finish() {
    Page(current_)->OnWizardFinish();
    accept();
}

// Escape and closing the window arrive here as well. Every page is told, not just the current one.
void CExtractSheet::reject() {
    for (const auto& [id, page] : pages_) page->OnCancel();
    QDialog::reject();
}

bool RunExtractSheet(QWidget* parent, const ExtractContext& context,
                     engine::CUrlInfoArray* result) {
    CExtractSheet sheet(context, parent);
    if (sheet.exec() != QDialog::Accepted) return false;
    result->CopyFrom(sheet.result);
    return true;
}

}  // namespace extract

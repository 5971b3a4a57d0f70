#include "extract/ui/extract_sel_pages.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/ui/url_list_ctrl.h"
#include "extract/ui/extract_sheet.h"
#include "platform/ui/control_id.h"

using engine::CUrlInfoArray;
using engine::CUrlListCtrl;
using platform::Numbered;

namespace extract {

CExtractSelPage::CExtractSelPage(CExtractSheet& sheet, int id, const char* caption)
    : CExtractPage(sheet, id, caption) {
    list_ = Numbered(new CUrlListCtrl(this), 1041);
    list_->setAccessibleName(this->caption());  // "URLの選択", "ファイルの選択"
    count_ = Numbered(new QLabel(this), 1043);
    count_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(count_);
    list_->installEventFilter(this);
    auto count = [this] {
        if (!filling_) UpdateCount();
    };
    connect(list_, &CUrlListCtrl::TickChanged, this, count);
    connect(list_, &CUrlListCtrl::ItemsChanged, this, count);
}

void CExtractSelPage::Fill(const CUrlInfoArray& entries) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    filling_ = true;
    list_->hide();
    list_->clear();
    for (const engine::CUrlInfo* entry : DistinctByUrl(entries)) {
        list_->AppendRow(entry->url, entry->note, entry->check != 0);
    }
    if (list_->Count() > 0) list_->setCurrentIndex(list_->model()->index(0, 0));
    list_->show();
    filling_ = false;
    UpdateCount();
    QApplication::restoreOverrideCursor();
}

void CExtractSelPage::UpdateCount() {
    count_->setText(list_->CountText());
}

// With rows A ticked and B unticked, ticked_only yields just A; otherwise A is stored with check 1
// and B with 0.
void CExtractSelPage::TakeRows(CUrlInfoArray& into, bool ticked_only) {
    into.RemoveAll();
    for (int row = 0; row < list_->Count(); ++row) {
        const bool ticked = list_->Checked(row);
        if (ticked || !ticked_only) into.AddNew(ticked ? 1 : 0, list_->Url(row), list_->Note(row));
    }
}

bool CExtractSelPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::Resize) {
        const int width = list_->width();
        const int scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                               2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        // Multiplying before dividing keeps the integer result close: a width of 1100 gives 700
        // and 400 less the scroll bar, and 100 gives 63 and 36.
        list_->setColumnWidth(0, width * 7 / 11);
        list_->setColumnWidth(1, width * 4 / 11 - scroll_bar);
    }
    return CExtractPage::eventFilter(watched, event);
}

CExtractSelURLPage::CExtractSelURLPage(CExtractSheet& sheet)
    : CExtractSelPage(sheet, kPageSelUrl, "URLの選択") {}

bool CExtractSelURLPage::OnSetActive() {
    sheet().SetWizardButtons(CExtractSheet::kBack | CExtractSheet::kNext);
    Fill(sheet().jobs[0].pages_to_follow);
    return true;
}

int CExtractSelURLPage::OnWizardNext() {
    CUrlInfoArray& pages = sheet().jobs[0].pages_to_follow;
    // This narrows the job's own array: unticked pages are gone from it afterwards. With none left
    // there is nothing more to download, so the file page comes next.
    TakeRows(pages, true);
    return pages.empty() ? kPageSelFile : kPageDownload;
}

CExtractSelFilePage::CExtractSelFilePage(CExtractSheet& sheet)
    : CExtractSelPage(sheet, kPageSelFile, "ファイルの選択") {}

bool CExtractSelFilePage::OnSetActive() {
    sheet().SetWizardButtons(CExtractSheet::kBack | CExtractSheet::kFinish);
    Fill(sheet().jobs[0].found_files);
    return true;
}

int CExtractSelFilePage::OnWizardBack() {
    return kPageUrl;
}

void CExtractSelFilePage::OnWizardFinish() {
    TakeRows(sheet().result, false);
}

}  // namespace extract

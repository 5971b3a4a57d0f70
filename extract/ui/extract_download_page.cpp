/*
 * Runs the wizard page that fetches and analyses the second link level and shows one row per job.
 * OnSetActive decides whether there is such a level; if so, the page holds on to Next, and the
 * first press starts the fetches instead of leaving. Each completion comes through owner_ to
 * OnFetchDone, which updates the job's row and lets level_ hand out another page. After the last
 * one the files are merged and the page presses Next itself, this time with the file selection as
 * its target.
 */
#include "extract/ui/extract_download_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "extract/ui/blink_label.h"
#include "extract/ui/extract_sheet.h"
#include "platform/ui/control_id.h"

using platform::Numbered;

namespace extract {

namespace {

constexpr int kStatusLabels[SecondLevelFetch::kJobs] = {1160, 1161, 1162, 1163};
constexpr int kUrlLabels[SecondLevelFetch::kJobs] = {1164, 1165, 1166, 1167};
constexpr int kBlinkMs = 500;
constexpr int kRowNoteMs = 500;  // how long a page's failure shows in its row

std::array<CHtmlDownInfo*, SecondLevelFetch::kJobs> JobsOf(CExtractSheet& sheet) {
    return {&sheet.jobs[0], &sheet.jobs[1], &sheet.jobs[2], &sheet.jobs[3]};
}

}  // namespace

// level_ keeps pointers into the sheet's jobs, so the sheet must outlive this page's use of them.
CExtractDownloadPage::CExtractDownloadPage(CExtractSheet& sheet)
    : CExtractPage(sheet, kPageDownload, "HTML解析中"),
      owner_(sheet.prompter(),
             [this](FetchResult result, CHtmlDownInfo* job) {
                 // Cancel stopped it: the sheet is going.
                 if (result != FetchResult::Stopped) OnFetchDone(job);
             }),
      level_(JobsOf(sheet)) {
    first_line_ = Numbered(new QLabel(this), 1115);
    second_line_ = Numbered(new QLabel(this), 1116);
    progress_ = Numbered(new QProgressBar(this), 1117);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(caption());  // "HTML解析中"
    group_ = Numbered(new QGroupBox(QStringLiteral("階層レベル１"), this), 1119);
    auto* grid = new QGridLayout(group_);
    for (int i = 0; i < SecondLevelFetch::kJobs; ++i) {
        rows_[i].status = Numbered(new QLabel(group_), kStatusLabels[i]);
        rows_[i].url = Numbered(new QLabel(group_), kUrlLabels[i]);
        grid->addWidget(rows_[i].status, i, 0);
        grid->addWidget(rows_[i].url, i, 1);
    }
    grid->setColumnStretch(1, 1);
    busy_ = new CBlinkLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(first_line_);
    layout->addWidget(second_line_);
    layout->addWidget(progress_);
    layout->addWidget(group_);
    layout->addWidget(busy_);
    layout->addStretch();
}

// The texts are cleared when showing as well as when hiding, so nothing from an earlier visit
// remains in a row that gets no page.
void CExtractDownloadPage::ShowRows(bool shown) {
    group_->setVisible(shown);
    progress_->setVisible(shown);
    for (const Row& row : rows_) {
        row.status->setVisible(shown);
        row.url->setVisible(shown);
        row.status->clear();
        row.url->clear();
    }
}

bool CExtractDownloadPage::OnSetActive() {
    sheet().SetWizardButtons(0);
    ShowRows(false);
    busy_->Stop();
    first_line_->setText(QStringLiteral("リンクレベル 0 のHTMLを解析中です"));
    const CHtmlDownInfo& first = sheet().jobs[0];
    const AnalysisStart start = AnalysisPageStart(first);
    first_line_->setText(QString::fromUtf8(start.first_line));
    second_line_->setText(QString::fromUtf8(start.second_line));
    // kStayOnPage doubles as the mark that the second level is still to be fetched; OnWizardNext
    // tests it. Without a second level, Next goes straight to the file selection.
    set_next_page(start.second_level ? kStayOnPage : kPageSelFile);
    if (start.second_level) {
        const int pages = level_.page_count();
        ShowRows(true);
        progress_->setRange(0, pages);
        progress_->setValue(0);
        for (int i = 0; i < SecondLevelFetch::kJobs && i < pages; ++i) {
            rows_[i].status->setText(
                QString::fromStdString(LinkRowText(i + 1, pages, LinkRowState::Waiting)));
            rows_[i].url->setText(QString::fromStdString(first.pages_to_follow[i].url));
        }
    }
    sheet().SetWizardButtons(CExtractSheet::kBack | CExtractSheet::kNext);
    return true;
}

int CExtractDownloadPage::OnWizardNext() {
    if (next_page() != kStayOnPage) return next_page();
    // A further Next during the fetches is swallowed; starting again would reset the counters in
    // level_ while completions are still due.
    if (busy_->running()) return kStayOnPage;
    sheet().SetWizardButtons(0);
    // Marks jobs that will get no page, so that ShowRow skips them: with two pages, jobs 3 and 4
    // keep -1. Done before Start, which assigns the real indexes.
    for (CHtmlDownInfo& job : sheet().jobs) job.page_index = -1;
    busy_->Start(kBlinkMs);
    level_.Start(&owner_, sheet().context().session);
    for (CHtmlDownInfo& job : sheet().jobs) ShowRow(job);
    return kStayOnPage;
}

void CExtractDownloadPage::ShowRow(const CHtmlDownInfo& job) {
    // Slots count from 1, rows from 0.
    const Row& row = rows_[static_cast<size_t>(job.slot - 1)];
    const int pages = level_.page_count();
    if (job.page_index < 0) return;  // no page came its way
    if (job.fetching()) {
        row.status->setText(
            QString::fromStdString(LinkRowText(job.page_index + 1, pages, LinkRowState::Fetching)));
        row.url->setText(QString::fromStdString(job.page_url));
        // The bar shows the highest page number whose fetch has been shown, not the number of
        // finished pages. Rows can be redrawn out of order, so the maximum keeps it from moving
        // back: a job on page 5 redrawn when the bar is at 6 leaves it at 6.
        progress_->setValue(std::max(progress_->value(), job.page_index + 1));
    } else {
        row.status->setText(
            QString::fromStdString(LinkRowText(job.page_index + 1, pages, LinkRowState::Done)));
        row.url->clear();
    }
}

void CExtractDownloadPage::OnFetchDone(CHtmlDownInfo* job) {
    // Taken first because level_.OnFetchDone may start the same job on its next page, and the
    // message belongs to the page that has just ended.
    const std::string error = job->error_text;
    const SecondLevelFetch::PageResult page = level_.OnFetchDone(job, sheet().prompter());
    QString note;
    if (page.fetch_result != FetchResult::Ok) {
        note = QString::fromStdString(error);
    } else if (page.analysis == kAnalyzeSyntaxError) {
        note = QString::fromUtf8(kAnalysisErrorRow);
    } else if (page.analysis == kAnalyzeFrameset) {
        note = QString::fromUtf8(kNestOverRow);
    }
    if (note.isEmpty()) {
        ShowRow(*job);
    } else {
        rows_[static_cast<size_t>(job->slot - 1)].url->setText(note);
        // The job may already be on its next page, so the note stays for a moment before the row
        // catches up with whatever state the job has by then. With this as context object, Qt
        // drops the call if the page is destroyed first.
        QTimer::singleShot(kRowNoteMs, this, [this, job] { ShowRow(*job); });
    }
    // Pages that failed or could not be analysed count as done, so they leave a note but do not
    // hold up the level.
    if (!level_.Finished()) return;
    level_.Merge();
    busy_->Stop();
    sheet().SetWizardButtons(CExtractSheet::kBack | CExtractSheet::kNext);
    // Must precede PressNext: with the busy text stopped and kStayOnPage still set, OnWizardNext
    // would start the whole level again.
    set_next_page(kPageSelFile);
    sheet().PressNext();
}

// Completions that report Stopped are filtered out by the callback given to owner_, so they
// neither count as pages nor lead to a merge.
void CExtractDownloadPage::OnCancel() {
    level_.StopAll();
}

}  // namespace extract

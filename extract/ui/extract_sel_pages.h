#pragma once
// The two selection pages: the HTML pages for the second link level (dialog 145) and the
// files found (dialog 146), each a ticked list with the count "総数 = %d/%d". A URL shows
// once, whatever its letter case. UI thread.
#include "engine/url_info.h"
#include "extract/ui/extract_page.h"

class QLabel;

namespace engine {
class CUrlListCtrl;
}

namespace extract {

class CExtractSelPage : public CExtractPage {
public:
    CExtractSelPage(CExtractSheet& sheet, int id, const char* caption);

    engine::CUrlListCtrl& list() { return *list_; }

protected:
    // Fills the list from entries, the first row selected.
    void Fill(const engine::CUrlInfoArray& entries);
    void UpdateCount();
    // Replaces the entries of `into` by the rows, in order (only the ticked ones when asked).
    void TakeRows(engine::CUrlInfoArray& into, bool ticked_only);
    // The columns follow the list's width: 7/11 and 4/11 of it, less the scroll bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    engine::CUrlListCtrl* list_;
    QLabel* count_;
    bool filling_ = false;
};

class CExtractSelURLPage : public CExtractSelPage {
public:
    explicit CExtractSelURLPage(CExtractSheet& sheet);
    bool OnSetActive() override;
    // Job 1's pages to follow become the ticked rows.
    int OnWizardNext() override;
};

class CExtractSelFilePage : public CExtractSelPage {
public:
    explicit CExtractSelFilePage(CExtractSheet& sheet);
    bool OnSetActive() override;
    int OnWizardBack() override;
    // The sheet's result: every row in order with its tick and note.
    void OnWizardFinish() override;
};

}  // namespace extract

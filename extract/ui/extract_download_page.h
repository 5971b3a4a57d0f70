#pragma once
// The analysis page (dialog 144): the end of the first level, or the second link level in
// which four jobs share the pages to follow of job 1, one progress row each. UI thread.
#include <array>
#include <memory>

#include "extract/second_level.h"
#include "extract/ui/extract_page.h"
#include "extract/ui/qt_fetch_owner.h"

class QGroupBox;
class QLabel;
class QProgressBar;

namespace extract {

class CBlinkLabel;

class CExtractDownloadPage : public CExtractPage {
public:
    explicit CExtractDownloadPage(CExtractSheet& sheet);

    bool OnSetActive() override;
    int OnWizardNext() override;
    void OnCancel() override;

private:
    struct Row {
        QLabel* status;
        QLabel* url;
    };
    void OnFetchDone(CHtmlDownInfo* job);
    // The row of a job as its fetch stands now.
    void ShowRow(const CHtmlDownInfo& job);
    void ShowRows(bool shown);

    QtFetchOwner owner_;
    SecondLevelFetch level_;
    QLabel* first_line_;
    QLabel* second_line_;
    QGroupBox* group_;
    QProgressBar* progress_;
    std::array<Row, SecondLevelFetch::kJobs> rows_{};
    CBlinkLabel* busy_;
};

}  // namespace extract

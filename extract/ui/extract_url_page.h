#pragma once
// The first page (dialog 142): the page's URL, the file types, the two-level and IMG
// choices, the retry count and the analysis level; Next fetches and analyses the page with
// job 1 and then goes where the analysis leads. UI thread.
#include <array>
#include <string>

#include "extract/ui/extract_page.h"
#include "extract/ui/qt_fetch_owner.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace extract {

class CBlinkLabel;

class CExtractUrlPage : public CExtractPage {
public:
    explicit CExtractUrlPage(CExtractSheet& sheet);

    bool OnSetActive() override;
    int OnWizardNext() override;
    void OnCancel() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FillControls();
    void StartFetch();
    void OnFetchDone(FetchResult result, CHtmlDownInfo* job);
    void SetControlsEnabled(bool enabled);
    int CheckedLevel() const;
    void SaveRecentList();

    QtFetchOwner owner_;
    std::string last_url_;
    QComboBox* url_;
    std::array<QCheckBox*, 6> types_{};
    QLineEdit* other_;
    QCheckBox* two_level_;
    QCheckBox* img_;
    QSpinBox* retry_;
    std::array<QRadioButton*, 3> levels_{};
    CBlinkLabel* busy_;
};

}  // namespace extract

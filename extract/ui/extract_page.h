#pragma once
// One page of the extraction wizard. The sheet calls the handlers; a handler of Next or
// Back answers where to go: kStayOnPage, kInOrder, or a page's dialog number.
#include <QString>
#include <QWidget>

#include "extract/wizard_rules.h"

namespace extract {

class CExtractSheet;

inline constexpr int kInOrder = 0;

class CExtractPage : public QWidget {
public:
    CExtractPage(CExtractSheet& sheet, int id, const char* caption);

    int id() const { return id_; }
    QString caption() const { return caption_; }

    // false declines: the sheet moves on to the page after it.
    virtual bool OnSetActive() { return true; }
    virtual int OnWizardNext() { return kInOrder; }
    virtual int OnWizardBack() { return kInOrder; }
    virtual void OnWizardFinish() {}
    // Stops the page's running fetches.
    virtual void OnCancel() {}

protected:
    CExtractSheet& sheet() const { return sheet_; }
    // Where Next leads once the page has done its work: kStayOnPage or a page's number.
    int next_page() const { return next_page_; }
    void set_next_page(int page) { next_page_ = page; }

private:
    CExtractSheet& sheet_;
    int next_page_ = kStayOnPage;
    int id_;
    QString caption_;
};

}  // namespace extract

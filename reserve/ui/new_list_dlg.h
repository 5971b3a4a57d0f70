#pragma once
// How the reserve list dialog makes a new list (form 151): from an HTML page, by hand, or
// from the clipboard. UI thread.
#include <QDialog>

class QButtonGroup;

namespace reserve {

class CNewListDlg : public QDialog {
public:
    enum Choice { kFromHtml = 1108, kByHand = 1109, kFromClipboard = 1153 };

    explicit CNewListDlg(QWidget* parent = nullptr);

    // The id of the chosen button; kept from one opening to the next by the caller.
    int choice() const { return choice_; }
    void SetChoice(int id);

    void accept() override;

private:
    QButtonGroup* group_;
    int choice_ = kFromHtml;
};

}  // namespace reserve

#pragma once
// The one-line text input dialog (dialog 152): a set name, a log comment, a folder name.
// It puts no condition on the text; its callers check what they take.
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace reserve {

class CInputTextDlg : public QDialog {
public:
    explicit CInputTextDlg(QWidget* parent = nullptr);

    std::string text;    // in: the initial text; out: the text after OK
    int may_cancel = 1;  // 0: the cancel button is hidden and the cancel command ignored

    // Answers 1 (OK) or 2 (ｷｬﾝｾﾙ).
    int exec() override;
    void accept() override;
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLineEdit* edit_ = nullptr;
    QPushButton* cancel_;
};

}  // namespace reserve

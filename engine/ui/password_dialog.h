#pragma once
// The password prompt (dialog 148) for a server that asks for credentials.
#include <QDialog>

class QLineEdit;

namespace engine {

class CPasswordDlg : public QDialog {
public:
    explicit CPasswordDlg(const QString& resource, QWidget* parent = nullptr);

    // exec() answers 1 (OK) or 2 (ｷｬﾝｾﾙ).
    QString user() const;
    QString password() const;

    void reject() override;

private:
    QLineEdit* user_;
    QLineEdit* password_;
};

}  // namespace engine

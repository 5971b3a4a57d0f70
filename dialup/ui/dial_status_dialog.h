#pragma once
// The dial status window (dialog 154): modeless while one dial runs, the dial's progress
// in text 1013 and "ｷｬﾝｾﾙ", which only asks the dial to stop. It keeps its owner disabled
// while it lives; the owner closing (the program is ending) cancels the dial as the button
// does. UI thread.
#include <QDialog>
#include <QPointer>
#include <string>

#include "dialup/dial_user.h"

class QLabel;

namespace dialup {

class CDialStatusDlg : public QDialog, public DialStatusState {
public:
    CDialStatusDlg(const std::string& entry, QWidget* owner);
    ~CDialStatusDlg() override;

    // Each change of text and each poll lets the program's pending events run.
    void SetText(const std::string& text) override;
    int Poll() override;
    // The owner was open when the dial began and is closed now.
    bool OwnerClosed() const;

protected:
    // Escape and the window's close button ask to cancel, as the button does.
    void reject() override;

private:
    QLabel* text_;
    QPointer<QWidget> owner_;
    bool disabled_owner_ = false;
    bool owner_shown_ = false;
};

}  // namespace dialup

#pragma once
// The countdown confirmation (dialog 153): a question or message that answers itself when
// its seconds have run out.
#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace engine {

class CCountdownDlg : public QDialog {
public:
    // mode kCountdownOk, kCountdownYesNo, or any other for Yes/No/Cancel (engine/prompter.h).
    CCountdownDlg(int mode, const QString& message, int seconds, QWidget* parent = nullptr);

    // exec() answers the button's number (mode kCountdownOk: msgbox::kIdOk), or the default
    // answer when the time runs out.
    int remaining() const { return remaining_; }
    bool counting() const { return timer_.isActive(); }
    // One second has passed; the one-second timer calls it.
    void Tick();

    void done(int answer) override;  // closing always stops the timer
    void reject() override;          // the cancel key answers 2 in every mode

private:
    int ButtonAnswer(int id) const;
    int TimeOutAnswer() const;
    void ShowRemaining();

    int mode_;
    int remaining_;
    QLabel* remaining_line_;
    QTimer timer_;
};

}  // namespace engine

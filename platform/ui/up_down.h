#pragma once
// An up-down control beside a number box: its arrows step the number in the box within a
// range, while the box itself takes any digits typed (the dialog's OK corrects them).
// UI thread.
#include <QWidget>

class QLineEdit;

namespace platform {

class CUpDown : public QWidget {
public:
    CUpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent);

    // One step up (+1) or down (-1) from the box's number, kept within the range.
    void Step(int delta);

private:
    QLineEdit* buddy_;
    int minimum_, maximum_;
};

// Makes `box` a number box: digits only, at most `digits` of them.
void MakeNumberBox(QLineEdit* box, int digits);

}  // namespace platform

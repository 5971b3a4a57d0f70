/*
 * Shows setup's message boxes through QMessageBox, translating in both directions. The flags of a
 * request choose the buttons and the icon, and the pressed button is turned back into a msgbox id,
 * so callers need no Qt types. Each call blocks until the box is closed.
 */
#include "setup/ui/qt_prompter.h"

#include <QMessageBox>

namespace setup {

namespace {

struct Choice {
    unsigned flags;
    QMessageBox::StandardButtons buttons;
};

// The flags field is compared as a whole value, not bit by bit, so each row stands for one
// complete button set.
constexpr Choice kButtons[] = {
    {msgbox::kOk, QMessageBox::Ok},
    {msgbox::kOkCancel, QMessageBox::Ok | QMessageBox::Cancel},
    {msgbox::kYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    {msgbox::kYesNo, QMessageBox::Yes | QMessageBox::No},
};

// The first match wins: a request with both the error and the question bit gets the error icon.
QMessageBox::Icon IconOf(unsigned flags) {
    if (flags & msgbox::kIconError) return QMessageBox::Critical;
    if (flags & msgbox::kIconQuestion) return QMessageBox::Question;
    if (flags & msgbox::kIconInformation) return QMessageBox::Information;
    return QMessageBox::NoIcon;
}

// Closing the box by the window manager counts as its cancel, else as its first button.
int AnswerOf(int button, unsigned flags) {
    switch (button) {
        case QMessageBox::Ok:
            return msgbox::kIdOk;
        case QMessageBox::Yes:
            return msgbox::kIdYes;
        case QMessageBox::No:
            return msgbox::kIdNo;
        case QMessageBox::Cancel:
            return msgbox::kIdCancel;
        default:
            // A result that is none of the four buttons becomes No for a yes/no box and Cancel for
            // the others.
            return (flags & 0xF) == msgbox::kYesNo ? msgbox::kIdNo : msgbox::kIdCancel;
    }
}

}  // namespace

int QtPrompter::MessageBox(const std::string& text, unsigned flags) {
    // The low four bits select the button set; a value absent from the table keeps this single OK
    // button.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    for (const Choice& c : kButtons)
        if (c.flags == (flags & 0xF)) buttons = c.buttons;
    QMessageBox box(IconOf(flags), caption_, QString::fromStdString(text), buttons, owner_);
    return AnswerOf(box.exec(), flags);
}

}  // namespace setup

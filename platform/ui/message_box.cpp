/*
 * Turns a flag word into a modal Qt message box and the button pressed back into a msgbox::
 * number. One part of the flags picks the icon, another the buttons, and a further flag the
 * default button. The button table made for a call serves twice: to fill the box and to translate
 * its result.
 */
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/msgbox.h"
#include "platform/ui/long_text.h"

namespace platform {

namespace {

QMessageBox::Icon IconOf(unsigned flags) {
    switch (flags & 0xF0) {
        case msgbox::kIconError:
            return QMessageBox::Critical;
        case msgbox::kIconQuestion:
            return QMessageBox::Question;
        case msgbox::kIconWarning:
            return QMessageBox::Warning;
        case msgbox::kIconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};

// The order matters to ShowMessageBox: the second entry is the one kDefButton2 selects, and the
// last one answers for a box closed without a button.
std::vector<ButtonAnswer> ButtonsOf(unsigned flags) {
    using B = QMessageBox;
    switch (flags & 0x0F) {
        case msgbox::kOkCancel:
            return {{B::Ok, msgbox::kIdOk}, {B::Cancel, msgbox::kIdCancel}};
        case msgbox::kYesNoCancel:
            return {
                {B::Yes, msgbox::kIdYes}, {B::No, msgbox::kIdNo}, {B::Cancel, msgbox::kIdCancel}};
        case msgbox::kYesNo:
            return {{B::Yes, msgbox::kIdYes}, {B::No, msgbox::kIdNo}};
        default:
            return {{B::Ok, msgbox::kIdOk}};
    }
}

}  // namespace

QWidget* FrontOwner(QWidget* asker) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : asker;
}

int ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags) {
    QMessageBox box(IconOf(flags), caption, BreakableText(text), QMessageBox::NoButton,
                    FrontOwner(parent));
    const std::vector<ButtonAnswer> buttons = ButtonsOf(flags);
    for (const ButtonAnswer& b : buttons) box.addButton(b.button);
    // With kYesNo and kDefButton2 this is 1, so No is the default; a box with one button ignores
    // the flag.
    const size_t default_index = (flags & msgbox::kDefButton2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[default_index].button);
    KeepWithinScreen(&box);
    // Must come before exec(), since the width is fitted by an event filter when the box is shown.
    FitCaptionWhenShown(&box);
    const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonAnswer& b : buttons) {
        if (b.button == chosen) return b.answer;
    }
    // Closed without a button (the window manager): the box's cancel, else its only button.
    return buttons.size() == 1 ? msgbox::kIdOk : buttons.back().answer;
}

}  // namespace platform

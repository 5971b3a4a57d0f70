/*
 * Stacks an up and a down arrow next to a line edit and steps the number in its text. The box's
 * text is the sole copy of the value, so each click reads it afresh, including anything typed
 * since.
 */
#include "app/ui/up_down.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/preferences.h"
#include "app/ui/qt_text.h"

namespace app {

CUpDown::CUpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), minimum_(minimum), maximum_(maximum) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int delta : {1, -1}) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setAutoRepeat(true);
        // Half the box's height each, so the pair is about as tall as the box.
        arrow->setFixedHeight(buddy_->sizeHint().height() / 2);
        connect(arrow, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        layout->addWidget(arrow);
    }
}

void CUpDown::Step(int delta) {
    // Clamped before stepping as well as after: with a range of 1 to 8, "99" steps down to 7, not
    // to 8.
    const int value = std::clamp(LeadingDecimal(Std(buddy_->text())), minimum_, maximum_);
    buddy_->setText(QString::number(std::clamp(value + delta, minimum_, maximum_)));
}

void MakeNumberBox(QLineEdit* box, int digits) {
    box->setMaxLength(digits);
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
}

}  // namespace app

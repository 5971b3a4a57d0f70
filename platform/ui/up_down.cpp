/*
 * Builds two stacked arrow buttons that change the number in a separate line edit. The edit's text
 * is the only place the value is kept, so each step reads it afresh and writes it back.
 */
#include "platform/ui/up_down.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace platform {

CUpDown::CUpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), minimum_(minimum), maximum_(maximum) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int delta : {1, -1}) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setAutoRepeat(true);
        // Half the box's height each, so that the pair is as tall as the box.
        arrow->setFixedHeight(buddy_->sizeHint().height() / 2);
        connect(arrow, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        layout->addWidget(arrow);
    }
}

void CUpDown::Step(int delta) {
    // The box holds digits only; empty, it counts as 0.
    const int value = std::clamp(buddy_->text().toInt(), minimum_, maximum_);
    // With a range of 1 to 10, a typed 50 counts as 10 and a step down gives 9.
    buddy_->setText(QString::number(std::clamp(value + delta, minimum_, maximum_)));
}

void MakeNumberBox(QLineEdit* box, int digits) {
    box->setMaxLength(digits);
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
}

}  // namespace platform

#pragma once
// The bottom row of the program's dialogs: widgets at the left, buttons at the right.
#include <QHBoxLayout>
#include <QWidget>
#include <initializer_list>

namespace platform {

inline QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> left,
                              std::initializer_list<QWidget*> right) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : left) row->addWidget(w);
    row->addStretch();
    for (QWidget* w : right) row->addWidget(w);
    return row;
}

}  // namespace platform

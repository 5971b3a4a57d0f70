#pragma once
// Where a group box's caption and frame leave room for its contents, as its style draws them.
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace platform {

// In the group box's own coordinates.
inline QRect GroupBoxContents(const QGroupBox* group) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.features = group->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents,
                                          group);
}

}  // namespace platform

/*
 * Offers radio buttons for the source of a new list and reports the chosen one by id. A button's
 * control number is also its id in the group, so SetChoice can tick a button from a remembered id
 * and accept can read it back.
 */
#include "reserve/ui/new_list_dlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/control_id.h"
#include "platform/ui/long_text.h"

using platform::Numbered;

namespace reserve {

CNewListDlg::CNewListDlg(QWidget* parent) : QDialog(parent), group_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("dlg151"));
    setWindowTitle(QString::fromUtf8("新規リスト作成"));
    auto* layout = new QVBoxLayout(this);
    const std::pair<int, const char*> buttons[] = {
        {kFromHtml, "HTMLより抽出"},
        {kByHand, "手作業でリスト作成"},
        {kFromClipboard, "クリップボードデータ"},
    };
    for (const auto& [id, text] : buttons) {
        auto* radio = Numbered(new QRadioButton(QString::fromUtf8(text), this), id);
        group_->addButton(radio, id);
        layout->addWidget(radio);
    }
    auto* row = new QHBoxLayout;
    auto* ok = Numbered(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = Numbered(new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this), 2);
    ok->setDefault(true);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &CNewListDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CNewListDlg::reject);
    // Ticks the default, so checkedId has a button to report even if the user touches nothing.
    SetChoice(choice_);
    platform::FitCaptionWhenShown(this);
}

void CNewListDlg::SetChoice(int id) {
    choice_ = id;
    // An id without a button leaves the ticks alone; OK then stores the ticked button's id
    // instead.
    if (QAbstractButton* b = group_->button(id)) b->setChecked(true);
}

void CNewListDlg::accept() {
    // Read on OK only, so cancelling keeps the earlier choice_.
    choice_ = group_->checkedId();
    QDialog::accept();
}

}  // namespace reserve

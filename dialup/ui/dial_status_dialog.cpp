/*
 * Puts up a small window while a dial runs and turns the button, Escape and the owner's closing
 * into the same Cancel() call. SetText and Poll run Qt's pending events, so a click can arrive
 * while the caller is busy with the dial.
 */
#include "dialup/ui/dial_status_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/button_row.h"
#include "platform/ui/control_id.h"
#include "platform/ui/long_text.h"

using platform::ButtonRow;
using platform::Numbered;

namespace dialup {

CDialStatusDlg::CDialStatusDlg(const std::string& entry, QWidget* owner)
    : QDialog(owner), owner_(owner), owner_shown_(owner && owner->isVisible()) {
    // Only an owner found enabled is disabled and noted, so the destructor leaves alone one that
    // was already disabled.
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        disabled_owner_ = true;
    }
    setObjectName(QStringLiteral("dlg154"));
    setWindowTitle(QString::fromStdString(entry) + QStringLiteral("へ接続しています..."));
    text_ = Numbered(new QLabel(this), 1013);
    text_->setMinimumWidth(240);
    auto* cancel = Numbered(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 2);
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(ButtonRow({}, {cancel}));
    // Owned by a disabled window, the dialog itself must still take the cancel click.
    setEnabled(true);
    platform::FitCaptionWhenShown(this);
    show();
}

CDialStatusDlg::~CDialStatusDlg() {
    if (disabled_owner_ && owner_) owner_->setEnabled(true);
}

void CDialStatusDlg::SetText(const std::string& text) {
    DialStatusState::SetText(text);
    text_->setText(QString::fromStdString(text));
    QApplication::processEvents();
}

int CDialStatusDlg::Poll() {
    QApplication::processEvents();
    // The events just run may have closed the owner, so this check comes after them and before the
    // base class's Poll.
    if (OwnerClosed()) Cancel();
    return DialStatusState::Poll();
}

bool CDialStatusDlg::OwnerClosed() const {
    // An owner hidden from the start does not count as closed, or its dial would be cancelled at
    // the first poll.
    return owner_shown_ && (!owner_ || !owner_->isVisible());
}

void CDialStatusDlg::reject() {
    // QDialog::reject() is not called, as it would hide the window while the dial still runs.
    Cancel();
}

}  // namespace dialup

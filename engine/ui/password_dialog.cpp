/*
 * Asks for a user name and password for the resource shown and ends with kIdOk or kIdCancel. The
 * two line edits are the only store for what was typed: user() and password() read them directly,
 * so they must be called while the dialog object still exists. The answer has to be checked first,
 * as cancelling does not clear the fields.
 */
#include "engine/ui/password_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/prompter.h"
#include "platform/ui/button_row.h"
#include "platform/ui/control_id.h"
#include "platform/ui/long_text.h"

using platform::ButtonRow;
using platform::CElidedLabel;
using platform::KeepWithinScreen;
using platform::Numbered;

namespace engine {

CPasswordDlg::CPasswordDlg(const QString& resource, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg148"));
    setWindowTitle(QStringLiteral("ネットワーク パスワードの入力"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon156"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));

    user_ = Numbered(new QLineEdit(this), 1070);
    password_ = Numbered(new QLineEdit(this), 1071);
    // Hides the characters on screen only; text() still returns what was typed.
    password_->setEchoMode(QLineEdit::Password);
    auto* resource_line = Numbered(new CElidedLabel(resource, this), 1069);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("ユーザー名とパスワードを入力してください。"), this));
    form->addRow(QStringLiteral("リソース："), resource_line);
    auto* user_label = new QLabel(QStringLiteral("ユーザー名(&U)："), this);
    // The buddy makes the label's mnemonic work: Alt+U moves the focus to the user name field, as
    // Alt+P does for the password below.
    user_label->setBuddy(user_);
    form->addRow(user_label, user_);
    auto* password_label = new QLabel(QStringLiteral("パスワード(&P)："), this);
    password_label->setBuddy(password_);
    form->addRow(password_label, password_);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(form, 1);

    auto* ok = Numbered(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = Numbered(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 2);
    ok->setDefault(true);
    // The fields are not examined, so OK is also answered when one or both are empty.
    connect(ok, &QPushButton::clicked, this, [this] { done(msgbox::kIdOk); });
    connect(cancel, &QPushButton::clicked, this, &CPasswordDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(ButtonRow({}, {ok, cancel}));
    KeepWithinScreen(this);
    platform::FitCaptionWhenShown(this);
    user_->setFocus();
}

QString CPasswordDlg::user() const {
    return user_->text();
}

QString CPasswordDlg::password() const {
    return password_->text();
}

// The cancel button, Escape and closing the window share this path, so each gives kIdCancel where
// the base class would give 0.
void CPasswordDlg::reject() {
    done(msgbox::kIdCancel);
}

}  // namespace engine

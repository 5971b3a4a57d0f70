/*
 * Asks for one line of text in a modal dialog. exec copies the text member into the box and
 * applies may_cancel, so both must be set before it is called. accept copies the box back, while
 * cancelling leaves text as the caller set it.
 */
#include "reserve/ui/input_text_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/prompter.h"
#include "platform/ui/button_row.h"
#include "platform/ui/control_id.h"
#include "platform/ui/long_text.h"

using platform::ButtonRow;
using platform::Numbered;

namespace reserve {

CInputTextDlg::CInputTextDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg152"));
    setWindowTitle(QStringLiteral("新規フォルダの作成"));
    edit_ = Numbered(new QLineEdit(this), 1154);
    edit_->setAccessibleName(windowTitle());
    edit_->setMinimumWidth(280);
    auto* ok = Numbered(new QPushButton(QStringLiteral("OK"), this), 1);
    cancel_ = Numbered(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 2);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CInputTextDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CInputTextDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addLayout(ButtonRow({}, {ok, cancel_}));
    // The caller's caption ("ログファイルへのコメント入力") shows whole.
    platform::FitCaptionWhenShown(this);
}

// The caption says what is asked ("予約セット名"), so it names the box.
void CInputTextDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The constructor sets the title before it makes the box, so this event can arrive while edit_
    // is still null.
    if (edit_ && event->type() == QEvent::WindowTitleChange) {
        edit_->setAccessibleName(windowTitle());
    }
}

int CInputTextDlg::exec() {
    edit_->setText(QString::fromStdString(text));
    edit_->selectAll();
    edit_->setFocus();
    cancel_->setVisible(may_cancel != 0);
    return QDialog::exec();
}

void CInputTextDlg::accept() {
    text = edit_->text().toStdString();
    done(engine::msgbox::kIdOk);
}

void CInputTextDlg::reject() {
    // Esc and the window's close button come here too, so with may_cancel at 0 the test leaves OK
    // as the way out.
    if (may_cancel != 0) done(engine::msgbox::kIdCancel);
}

}  // namespace reserve

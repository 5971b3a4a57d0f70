/*
 * Shows a question with a line of remaining seconds and closes with a button's number, either
 * clicked or chosen when the time runs out. The mode decides which buttons are visible and how a
 * button's number turns into the answer. Clicks, the last tick and the cancel key all end in done,
 * which stops the timer before the dialog closes. The keyboard focus matters throughout, because
 * it selects the time-out answer.
 */
#include "engine/ui/countdown_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/prompter.h"
#include "platform/ui/button_row.h"
#include "platform/ui/control_id.h"
#include "platform/ui/long_text.h"

using platform::BreakableText;
using platform::ButtonRow;
using platform::ControlId;
using platform::KeepWithinScreen;
using platform::Numbered;
using platform::PreferredTextWidth;

namespace engine {

namespace {

// The focused controls whose number may stand as the time-out answer; focus anywhere else, such as
// on the message, counts as Yes.
constexpr int kButtonIds[] = {msgbox::kIdYes, msgbox::kIdNo, msgbox::kIdCancel};

}  // namespace

CCountdownDlg::CCountdownDlg(int mode, const QString& message, int seconds, QWidget* parent)
    : QDialog(parent), mode_(mode), remaining_(seconds) {
    setObjectName(QStringLiteral("dlg153"));
    setWindowTitle(QStringLiteral("確認ダイアログ"));

    auto* text = Numbered(new QLabel(BreakableText(message), this), 1114);
    text->setWordWrap(true);
    text->setMinimumWidth(PreferredTextWidth(text, message));
    // Focusable like an edit, so the focus may rest on the message (answer 6 on time-out).
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::StrongFocus);
    remaining_line_ = Numbered(new QLabel(this), 1173);

    auto* yes = Numbered(new QPushButton(QStringLiteral("はい(&Y)"), this), msgbox::kIdYes);
    auto* no = Numbered(new QPushButton(QStringLiteral("いいえ(&N)"), this), msgbox::kIdNo);
    auto* cancel = Numbered(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this), msgbox::kIdCancel);
    QPushButton* first = yes;
    for (QPushButton* b : {yes, no, cancel}) {
        const int id = ControlId(b);
        connect(b, &QPushButton::clicked, this, [this, id] { done(ButtonAnswer(id)); });
    }
    // The No button serves as the OK button here and keeps its own number, which is why
    // ButtonAnswer has to translate it to kIdOk.
    if (mode_ == kCountdownOk) {
        yes->hide();
        cancel->hide();
        no->setText(QStringLiteral("OK"));
        first = no;
    } else if (mode_ == kCountdownYesNo) {
        cancel->hide();
    }
    first->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(remaining_line_);
    layout->addLayout(ButtonRow({}, {yes, no, cancel}));
    KeepWithinScreen(this);
    platform::FitCaptionWhenShown(this);

    // Also sets the time-out answer as long as the user does not move the focus.
    first->setFocus();
    // Shown once by hand, since the first tick comes only after a full second.
    ShowRemaining();
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &CCountdownDlg::Tick);
    timer_.start();
}

int CCountdownDlg::ButtonAnswer(int id) const {
    return mode_ == kCountdownOk ? msgbox::kIdOk : id;
}

int CCountdownDlg::TimeOutAnswer() const {
    // Decided before looking at the focus, which rests on the relabelled No button in this mode.
    if (mode_ == kCountdownOk) return msgbox::kIdOk;
    const int focused = ControlId(focusWidget());
    return std::find(std::begin(kButtonIds), std::end(kButtonIds), focused) != std::end(kButtonIds)
               ? focused
               : msgbox::kIdYes;
}

void CCountdownDlg::ShowRemaining() {
    remaining_line_->setText(QStringLiteral("確定まで残り %1 秒").arg(remaining_));
}

// Started with 3, the line reads 3, then 2, 1 and 0 on the ticks, and the third tick closes the
// dialog.
void CCountdownDlg::Tick() {
    --remaining_;
    ShowRemaining();
    if (remaining_ <= 0) done(TimeOutAnswer());
}

void CCountdownDlg::done(int answer) {
    timer_.stop();
    QDialog::done(answer);
}

// QDialog's own reject would end with 0, which is none of the button numbers.
void CCountdownDlg::reject() {
    done(msgbox::kIdCancel);
}

}  // namespace engine

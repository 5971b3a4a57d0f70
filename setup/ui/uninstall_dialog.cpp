/*
 * Shows a waiting text, runs the removal in one blocking call from a timer, then puts the report
 * in its place and enables the close button. The outcome stays available through removed().
 */
#include "setup/ui/uninstall_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/control_id.h"
#include "setup/removal.h"
#include "setup/texts.h"

using platform::Numbered;

namespace setup {

UninstallDialog::UninstallDialog(const Session& session, platform::Registry& registry,
                                 Prompter& prompter, QWidget* parent)
    : QDialog(parent), session_(session), registry_(registry), prompter_(prompter) {
    setWindowTitle(QString::fromStdString(session.script.title + text::k101CaptionSuffix));
    auto* layout = new QVBoxLayout(this);
    status_ = Numbered(new QLabel(text::k1010Removing), 1010);
    status_->setWordWrap(true);
    close_ = Numbered(new QPushButton(text::k2), 2);
    close_->setEnabled(false);
    layout->addWidget(status_);
    layout->addWidget(close_, 0, Qt::AlignCenter);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 120);
    // The removal blocks the event loop, so it is delayed until the dialog has had time to appear
    // with its waiting text.
    QTimer::singleShot(300, this, [this] { RunRemoval(); });
}

void UninstallDialog::RunRemoval() {
    raise();
    activateWindow();
    // Stored before the report is built, since RemovalReport words its text from this result.
    removed_ = RemoveInstallation(session_, registry_, prompter_);
    status_->setText(QString::fromStdString(RemovalReport(session_, removed_)));
    close_->setEnabled(true);
    close_->setFocus();
    raise();
    activateWindow();
}

}  // namespace setup

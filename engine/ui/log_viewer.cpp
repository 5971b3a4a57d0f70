#include "engine/ui/log_viewer.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "engine/download_log.h"
#include "engine/prompter.h"
#include "engine/ui/message_box.h"
#include "platform/ui/control_id.h"
#include "strings/string_table.h"

using platform::Numbered;

namespace engine {

namespace {

constexpr int kMinimumWidth = 510, kMinimumHeight = 430;
constexpr int kNoLogYet = 9511;

// The chooser opens in folder (the working folder when it is empty).
SaveFileRequest LogSaveRequest(bool html, const QString& folder) {
    auto in_folder = [&](const QString& name) {
        return folder.isEmpty() ? name : QDir(folder).filePath(name);
    };
    if (html) {
        return {QStringLiteral("ログの保存"),
                {QStringLiteral("HTMLファイル(*.html)"), QStringLiteral("すべてのファイル(*.*)")},
                in_folder(QStringLiteral("*.html")),
                QStringLiteral("html"),
                true};
    }
    return {QStringLiteral("ログの保存"),
            {QStringLiteral("ログファイル(*.log)"), QStringLiteral("すべてのファイル(*.*)")},
            in_folder(QStringLiteral("*.log")),
            QStringLiteral("log"),
            true};
}

}  // namespace

CLogViewDlg::CLogViewDlg(const std::string& text, const LogViewOptions& options, QWidget* parent)
    : QDialog(parent),
      text_(text),
      html_(options.html),
      folder_(options.folder),
      placement_(options.placement) {
    setObjectName(QStringLiteral("dlg133"));
    setWindowTitle(options.caption);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    edit_ = Numbered(new QPlainTextEdit(this), 1021);
    edit_->setReadOnly(true);
    edit_->setAccessibleName(options.caption);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text log lines up its byte counts in columns.
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit_->setPlainText(QString::fromStdString(text_));
    // Before the first run there is nothing to show; a blank page would look broken.
    edit_->setPlaceholderText(QString::fromStdString(strings::Load(kNoLogYet)));
    save_ = Numbered(new QPushButton(QStringLiteral("ログ保存(&S)..."), this), 1022);
    close_ = Numbered(new QPushButton(QStringLiteral("閉じる(&C)"), this), 2);
    for (QPushButton* b : {save_, close_}) b->resize(b->sizeHint());
    close_->setDefault(true);
    save_->setVisible(options.show_save);
    connect(save_, &QPushButton::clicked, this, &CLogViewDlg::Save);
    connect(close_, &QPushButton::clicked, this, &CLogViewDlg::reject);
    resize(kMinimumWidth, kMinimumHeight);
}

void CLogViewDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show places the window; shown again, it stays where the user moved it.
    if (!placed_) CoverPlacementWindow();
    placed_ = true;
}

namespace {

// The frame's thickness on each side, all zero while the window has no known frame.
QMargins FrameMargins(const QWidget* w) {
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

}  // namespace

// The viewer's outer rectangle becomes the placement window's outer rectangle. Under a
// window manager the viewer's frame is not known before it is first mapped: it will get the
// frame of the window it covers, not none (which made it stick out by a title bar).
void CLogViewDlg::CoverPlacementWindow() {
    // The QPointer turns null if the placement window is destroyed, and the parent is then covered
    // instead.
    QWidget* target = placement_ ? placement_.data() : parentWidget();
    if (!target) return;
    target = target->window();
    QMargins margins = FrameMargins(this);
    if (margins.isNull()) margins = FrameMargins(target);
    // setGeometry takes the rectangle without the frame. An 800x600 outer target with margins 5,
    // 30, 5, 5 gives 790x565 here, and the frame brings it back to 800x600. A small target is
    // still exceeded, as the minimum size holds.
    setGeometry(target->frameGeometry().marginsRemoved(margins));
}

void CLogViewDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls(event->size().width(), event->size().height());
}

void CLogViewDlg::LayoutControls(int w, int h) {
    // At 510x430 the editor is 494x382 and ends at y 390, which leaves 40 pixels for the buttons
    // and their gaps.
    edit_->setGeometry(8, 8, w - 16, h - 48);
    save_->move((w - save_->width() - 16) / 2, h - save_->height() - 8);
    close_->move(w - close_->width() - 8, h - close_->height() - 8);
}

void CLogViewDlg::Save() {
    const QString path = chooser(this, LogSaveRequest(html_, folder_));
    if (path.isEmpty()) return;
    // Override cursors stack, so this one needs its restore on success and failure alike; it comes
    // before the message box, which would otherwise show the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    platform::Error error;
    const bool written = dllog::WriteTextFile(path.toStdString(), text_, &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        ShowMessageBox(this, QString::fromLocal8Bit(error.detail.c_str()),
                       msgbox::kIconInformation);
    }
}

}  // namespace engine

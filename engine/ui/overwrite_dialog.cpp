/*
 * Asks whether a download may replace an existing file and ends with one of the kOverwrite
 * answers. Yes, All and Skip close the dialog at once, while No opens the save chooser and closes
 * only when a path comes back. The result has two parts, the answer from exec and path(), and a
 * new path is reported as a plain Yes.
 */
#include "engine/ui/overwrite_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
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

namespace {

QLabel* PathLabel(const QString& text, int id, QWidget* parent) {
    return Numbered(new CElidedLabel(text, parent), id);
}

}  // namespace

// path_ starts as the existing file's path, so path() returns it unchanged unless No leads to
// another choice.
COverwriteDlg::COverwriteDlg(const QString& url, const QString& path, QWidget* parent)
    : QDialog(parent), path_(path) {
    setObjectName(QStringLiteral("dlg147"));
    setWindowTitle(QStringLiteral("ファイルの上書き確認"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon159"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));

    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(
        QStringLiteral("ダウンロードしようとしているファイルと同名のファイルが存在します"), this));
    texts->addWidget(PathLabel(url, 1064, this));
    texts->addWidget(new QLabel(QStringLiteral("を以下のファイルに上書きしますか ?"), this));
    texts->addWidget(PathLabel(path, 1067, this));

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    // The texts take all the extra width, and the icon keeps its size at the top left.
    top->addLayout(texts, 1);

    // The numbers given here identify the controls only; the answers are the kOverwrite values
    // passed to done below.
    auto* yes = Numbered(new QPushButton(QStringLiteral("はい(&Y)"), this), 6);
    auto* all = Numbered(new QPushButton(QStringLiteral("すべて上書きする(&A)"), this), 1063);
    auto* no = Numbered(new QPushButton(QStringLiteral("いいえ(&N)"), this), 7);
    auto* skip = Numbered(new QPushButton(QStringLiteral("スキップする(&S)"), this), 2);
    yes->setDefault(true);
    connect(yes, &QPushButton::clicked, this, [this] { done(kOverwriteYes); });
    connect(all, &QPushButton::clicked, this, [this] { done(kOverwriteAll); });
    // The one button that does not call done itself, because its answer depends on the chooser.
    connect(no, &QPushButton::clicked, this, &COverwriteDlg::ChooseOtherPath);
    connect(skip, &QPushButton::clicked, this, [this] { done(kOverwriteSkip); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(ButtonRow({}, {yes, all, no, skip}));
    KeepWithinScreen(this);
    platform::FitCaptionWhenShown(this);
}

// Escape and closing the window both arrive here in Qt. The base version would end with 0 instead
// of a deliberate skip.
void COverwriteDlg::reject() {
    done(kOverwriteSkip);
}

void COverwriteDlg::ChooseOtherPath() {
    // The chooser starts from path_, so the user can alter the present name instead of typing a
    // new one.
    const SaveFileRequest request{QStringLiteral("ファイルの保存"),
                                  {QStringLiteral("すべてのファイル(*.*)")},
                                  path_,
                                  QString(),
                                  false};
    const QString chosen = chooser(this, request);
    // A cancelled chooser returns to the question: answering for it would let the worker
    // overwrite the file the user just declined to overwrite.
    if (chosen.isEmpty()) return;
    // Stored before done, so that path() already holds the new choice when the dialog reports that
    // it has finished.
    path_ = chosen;
    done(kOverwriteYes);
}

}  // namespace engine

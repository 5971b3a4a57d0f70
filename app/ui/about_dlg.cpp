/*
 * Builds the About box and opens the two addresses it shows. The constructor lays out the controls
 * with default texts and then replaces them with the addresses and with what the version record
 * yields, so a field that cannot be read leaves its default standing. The version found there is
 * kept for the subject of the mail. Both buttons hand their URL to open_url, which can be replaced
 * from outside.
 */
#include "app/ui/about_dlg.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "app/ui/qt_text.h"
#include "platform/ui/app_icon.h"
#include "platform/ui/control_id.h"
#include "rakuda_version.h"

using platform::FindControl;
using platform::Numbered;

namespace app {

// A const array at namespace scope is private to its source file unless it was declared extern
// before. The header's declarations do that, so it has to stay included here.
const char kHomePageUrl[] = RAKUDA_HOME_PAGE;
const char kMailAddress[] = RAKUDA_MAIL_ADDRESS;

namespace {

QLabel* RightText(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, const VersionRecord* record) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg100"));
    setWindowTitle(QString::fromUtf8("バージョン情報"));

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(platform::AppIcon().pixmap(size, size));
    auto* version = Numbered(new QLabel(QStringLiteral("Version"), this), 1017);
    auto* rights = Numbered(new QLabel(QStringLiteral("Copyright"), this), 1018);
    rights->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* mail = Numbered(new QPushButton(QStringLiteral("MAIL ADDRESS"), this), 1179);
    auto* home = Numbered(new QPushButton(QStringLiteral("HOME-PAGE URL"), this), 1178);
    auto* close = Numbered(new QPushButton(QString::fromUtf8("閉じる(&O)"), this), 1);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(home, &QPushButton::clicked, this, &CAboutDlg::OnHomePage);
    connect(mail, &QPushButton::clicked, this, &CAboutDlg::OnMail);

    auto* grid = new QGridLayout;
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(version, 0, 1);
    grid->addWidget(rights, 1, 1, 1, 2);
    grid->addWidget(RightText("作者へのメール", this), 2, 1);
    grid->addWidget(mail, 2, 2);
    grid->addWidget(RightText("ホームページ", this), 3, 1);
    grid->addWidget(home, 3, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);

    mail->setText(QString::fromUtf8(kMailAddress));
    home->setText(QString::fromUtf8(kHomePageUrl));
    CVersionReader reader;
    reader.Open(record);
    std::string name, product_version, notice;
    // The label still reads "Version" here and becomes the middle part: a name "N" and a version
    // "1.2" give "N Version 1.2". Both reads must succeed; otherwise the label keeps its text and
    // product_version_ stays empty, which is then what OnMail passes on.
    if (reader.ProductName(&name) && reader.ProductVersion(&product_version)) {
        version->setText(Qs(name) + " " + version->text() + " " + Qs(product_version));
        product_version_ = product_version;
    }
    if (reader.LegalCopyright(&notice)) rights->setText(Qs(notice));
}

// Centres the box on each show. The parent may be a widget inside a window, so its window() is
// measured, and frame rectangles are used on both sides so that title bars count alike.
void CAboutDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        QRect placed = frameGeometry();
        placed.moveCenter(owner->window()->frameGeometry().center());
        move(placed.topLeft());
    }
}

void CAboutDlg::OnHomePage() {
    open_url(QUrl(QString::fromUtf8(kHomePageUrl)));
}

void CAboutDlg::OnMail() {
    const std::string subject = MailSubject(strings::Load(strings::kAppTitle), product_version_);
    // fromEncoded takes the text as a URL that is already percent-encoded, whereas the plain QUrl
    // constructor would parse it as text typed by a user.
    open_url(QUrl::fromEncoded(QByteArray::fromStdString(MailToUrl(kMailAddress, subject))));
}

void CAboutDlg::OpenWithDesktop(const QUrl& url) {
    // The desktop tells its own failures; none is reported here.
    QDesktopServices::openUrl(url);
}

}  // namespace app

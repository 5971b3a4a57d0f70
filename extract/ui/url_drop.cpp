/*
 * Accepts browser drags and takes one URL out of a drop, leaving the line parsing to
 * FirstDroppedUrl.
 */
#include "extract/ui/url_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "extract/wizard_rules.h"

namespace extract {

void AcceptDragAsCopy(QDragEnterEvent* event) {
    // Reporting a copy keeps the source from treating the drop as a move and removing its data.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

QString TakeDroppedUrl(QDropEvent* event, QWidget* window) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const QMimeData* data = event->mimeData();
    std::string url;
    if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        url = FirstDroppedUrl(data->data(QStringLiteral("text/uri-list")).toStdString(), true);
    }
    // Also reached when a uri-list held only blanks or comments.
    if (url.empty() && data->hasText()) url = FirstDroppedUrl(data->text().toStdString(), false);
    window->raise();
    window->activateWindow();
    return QString::fromStdString(url);
}

}  // namespace extract

#include "extract/ui/url_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "extract/wizard_rules.h"

namespace extract {

namespace {

class DropForwarder : public QObject {
public:
    explicit DropForwarder(QWidget* receiver) : QObject(receiver), receiver_(receiver) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        // Straight to its handlers: sent through the application, a drag goes to the
        // field under its position again.
        static_cast<QObject*>(receiver_)->event(event);
        return true;
    }

private:
    QWidget* receiver_;
};

}  // namespace

void TakeDropsOverFields(QWidget* receiver) {
    auto* forwarder = new DropForwarder(receiver);
    for (QWidget* field : receiver->findChildren<QWidget*>()) {
        if (field->acceptDrops()) field->installEventFilter(forwarder);
    }
}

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

#pragma once
// Links dragged from a browser onto the wizard's first page and the manual list dialog.
// UI thread.
#include <QString>

class QDragEnterEvent;
class QDropEvent;
class QWidget;

namespace extract {

// Any drag is accepted as a copy.
void AcceptDragAsCopy(QDragEnterEvent* event);
// The URL of a drop (the first of a uri-list, else the first line of the text), empty when
// it brings no text. The drop is accepted as a copy and the window comes to the front.
QString TakeDroppedUrl(QDropEvent* event, QWidget* window);

}  // namespace extract

#pragma once
// Links dragged from a browser onto the wizard's first page and the manual list dialog.
// UI thread.
#include <QString>

class QDragEnterEvent;
class QDropEvent;
class QWidget;

namespace extract {

// Drags over receiver's fields (which would take a drop as typed text) go to receiver, as
// over a blank area. Call once its fields exist.
void TakeDropsOverFields(QWidget* receiver);
// Any drag is accepted as a copy.
void AcceptDragAsCopy(QDragEnterEvent* event);
// The URL of a drop (the first of a uri-list, else the first line of the text), empty when
// it brings no text. The drop is accepted as a copy and the window comes to the front.
QString TakeDroppedUrl(QDropEvent* event, QWidget* window);

}  // namespace extract

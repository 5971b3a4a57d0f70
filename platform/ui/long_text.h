#pragma once
// Long URLs and paths in the program's questions and messages: a single-line field elides
// in the middle and shows the whole text in its tool tip; a message may break anywhere in a
// long run without spaces; and no dialog grows wider than the screen's available area.
#include <QLabel>
#include <QString>

namespace platform {

// A URL or path on one line: as much as the width allows, the middle left out ("…"), the
// whole text in the tool tip. It asks for no more width than a typical URL needs.
class CElidedLabel : public QLabel {
public:
    explicit CElidedLabel(const QString& text, QWidget* parent = nullptr);

    const QString& FullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    QString full_;
};

// The text with a break opportunity (a zero-width space) inside every run without spaces
// long enough to widen a window, so that a word-wrapped label can wrap it.
QString BreakableText(const QString& text);

// The width a long text takes before it is elided or wrapped: its own, up to the width of
// a typical URL line in the widget's font.
int PreferredTextWidth(const QWidget* widget, const QString& text);

// Keeps window no wider than the available area of its screen.
void KeepWithinScreen(QWidget* window);

// The width a window needs for its whole caption in a title bar: the text, in the bold
// face window managers use, and room for the bar's icon and buttons.
int CaptionWidth(const QWidget* window);
// Each time window is shown it is made at least CaptionWidth wide (within the screen), so
// that a small window or a message box does not cut its caption to "R…".
void FitCaptionWhenShown(QWidget* window);

}  // namespace platform

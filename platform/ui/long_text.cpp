#include "platform/ui/long_text.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

namespace platform {

namespace {

// Runs longer than this many characters get break opportunities.
constexpr int kLongestRun = 32;
// The width a single-line field asks for, in average characters.
constexpr int kPreferredChars = 60;

const QChar kBreak(0x200B);

}  // namespace

// Whole until the layout gives it a width.
CElidedLabel::CElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), full_(text) {
    setToolTip(full_);
}

int PreferredTextWidth(const QWidget* widget, const QString& text) {
    const QFontMetrics metrics = widget->fontMetrics();
    int longest = 0;
    for (const QString& line : text.split('\n')) {
        longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    return std::min(longest + 2, kPreferredChars * metrics.averageCharWidth());
}

QSize CElidedLabel::sizeHint() const {
    return {PreferredTextWidth(this, full_) + 2 * margin(), QLabel::sizeHint().height()};
}

QSize CElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4,
            QLabel::minimumSizeHint().height()};
}

void CElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void CElidedLabel::Elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width()));
}

QString BreakableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        out += c;
        if (run >= kLongestRun) {
            out += kBreak;
            run = 0;
        }
    }
    return out;
}

void KeepWithinScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame is not known before the window is shown; leave room for a usual one.
    constexpr int kFrameAllowance = 16;
    window->setMaximumWidth(screen->availableGeometry().width() - kFrameAllowance);
}

}  // namespace platform

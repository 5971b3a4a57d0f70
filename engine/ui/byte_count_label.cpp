/*
 * Shows a byte count in the smallest unit whose text fits the label. SetCount keeps the worker's
 * text, and Fit works from that text rather than the shortened one, so a widened label gets its
 * digits back.
 */
#include "engine/ui/byte_count_label.h"

#include <QResizeEvent>
#include <charconv>

namespace engine {

namespace {

constexpr const char* kUnits[] = {"", "KB", "MB", "GB", "TB", "PB", "EB"};
constexpr int kLargestPower = 6;

// The count in the text, without the padding; false when the text is not one.
bool ParseCount(const std::string& text, uint64_t* count) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data() + first, end, *count);
    // A sign, trailing characters or a value beyond 64 bits make this false.
    return error == std::errc() && rest == end;
}

}  // namespace

std::string ByteCountInUnit(uint64_t bytes, int power) {
    const uint64_t unit = uint64_t{1} << (10 * power);
    // Rounds half up: 1536 bytes are 2KB, 1535 are 1KB. At power 0 the remainder and the half are
    // both 0, so without the power test the count would come out one too high.
    const uint64_t value = bytes / unit + (power > 0 && bytes % unit >= unit / 2 ? 1 : 0);
    return std::to_string(value) + kUnits[power];
}

CByteCountLabel::CByteCountLabel(QWidget* parent) : QLabel(parent) {}

void CByteCountLabel::SetCount(const std::string& text) {
    count_ = text;
    Fit();
}

void CByteCountLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void CByteCountLabel::Fit() {
    uint64_t count = 0;
    QString shown = QString::fromStdString(count_);
    if (ParseCount(count_, &count)) {
        const int room = contentsRect().width();
        for (int power = 0; power <= kLargestPower; ++power) {
            shown = QString::fromStdString(ByteCountInUnit(count, power));
            if (fontMetrics().horizontalAdvance(shown) <= room) break;
        }
    }
    setText(shown);
}

}  // namespace engine

#pragma once
// A worker's byte counter (1128, 1134, 1136): the count as the worker wrote it when it fits
// the label, else shortened with a unit (KB, MB, … EB of 1024), so that a large file's count
// never loses its leading digits. Fitted again whenever the label's width changes.
#include <QLabel>
#include <cstdint>
#include <string>

namespace engine {

class CByteCountLabel : public QLabel {
public:
    explicit CByteCountLabel(QWidget* parent = nullptr);

    // The worker's text: a byte count, possibly padded; any other text is shown as it is.
    void SetCount(const std::string& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    std::string count_;
};

// The count of bytes rounded to the unit 1024^power (0 to 6) with its name ("KB" for 1);
// power 0 is the plain count.
std::string ByteCountInUnit(uint64_t bytes, int power);

}  // namespace engine

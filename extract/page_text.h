#pragma once
// The bytes of a fetched page made into the text the link parser scans: UTF-8 pages stay
// UTF-8; Japanese legacy encodings (and anything not UTF-8) are converted to Shift_JIS.
#include <string>
#include <string_view>

#include "platform/mapped_file.h"

namespace extract {

enum class PageEncoding { Utf8, Japanese };

// A UTF-8 BOM; else the charset of the Content-Type header, else that of a meta tag near the
// start; else UTF-8 when the bytes are valid UTF-8 and hold no ISO-2022-JP escape. A charset
// naming Shift_JIS, EUC-JP or ISO-2022-JP gives kJapanese; other charsets decide nothing.
PageEncoding RecognisePageEncoding(std::string_view bytes, std::string_view content_type);

// The bytes of a page, held once: a string of their own or a mapped file as it stands. The
// front can be dropped or rewritten in place, so the page's text never moves.
class PageBytes {
public:
    PageBytes() = default;
    explicit PageBytes(std::string bytes);
    explicit PageBytes(platform::MappedFile file);
    PageBytes(PageBytes&& other) noexcept;
    PageBytes& operator=(PageBytes&& other) noexcept;

    std::string_view view() const { return {begin(), size_}; }
    size_t size() const { return size_; }
    const char* begin() const;

    void DropFront(size_t count);
    void KeepFront(size_t count);
    // The first `length` bytes become `text`, no longer than they are.
    void ReplaceFront(size_t length, std::string_view text);
    // Gives back the memory of bytes read for the last time.
    void Release(size_t at, size_t length);

private:
    char* base();

    std::string owned_;
    platform::MappedFile mapped_;
    size_t offset_ = 0;
    size_t size_ = 0;
};

struct PageText {
    PageBytes text;  // up to the first NUL
    bool utf8 = false;
};
// Takes the bytes over: a UTF-8 page becomes the text without a copy.
PageText DecodePage(PageBytes bytes, std::string_view content_type);

}  // namespace extract

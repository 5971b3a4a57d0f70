#pragma once
// The bytes of a fetched page made into the text the link parser scans: UTF-8 pages stay
// UTF-8; Japanese legacy encodings (and anything not UTF-8) are converted to Shift_JIS.
#include <string>
#include <string_view>

namespace extract {

enum class PageEncoding { kUtf8, kJapanese };

// A UTF-8 BOM; else the charset of the Content-Type header, else that of a meta tag near the
// start; else UTF-8 when the bytes are valid UTF-8 and hold no ISO-2022-JP escape. A charset
// naming Shift_JIS, EUC-JP or ISO-2022-JP gives kJapanese; other charsets decide nothing.
PageEncoding RecognisePageEncoding(std::string_view bytes, std::string_view content_type);

struct PageText {
    std::string text;  // up to the first NUL
    bool utf8 = false;
};
// Takes the bytes over: a UTF-8 page becomes the text without a copy.
PageText DecodePage(std::string bytes, std::string_view content_type);

}  // namespace extract

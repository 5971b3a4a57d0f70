/*
 * Picks URLs out of text by their leading scheme bytes, with one prefix test serving both the line
 * splitter and the single-line check.
 */
#include "engine/clipboard_urls.h"

namespace engine {

namespace {

bool HasUrlScheme(std::string_view piece) {
    for (std::string_view scheme : {"http:", "https:", "ftp:"}) {
        if (piece.substr(0, scheme.size()) == scheme) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> ClipboardUrls(std::string_view text) {
    std::vector<std::string> urls;
    size_t start = 0;
    // For "http:a\n" (7 bytes) start becomes 7, which yields an empty piece, then 8, which ends
    // the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // Without a '\r', find gives npos and the piece stays whole.
        piece = piece.substr(0, piece.find('\r'));
        if (HasUrlScheme(piece)) urls.emplace_back(piece);
    }
    return urls;
}

bool IsOutsideUrl(std::string_view text) {
    return text.size() <= kMaxOutsideUrlBytes &&
           text.find_first_of("\r\n") == std::string_view::npos && HasUrlScheme(text);
}

}  // namespace engine

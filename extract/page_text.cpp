#include "extract/page_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "extract/html_scan.h"
#include "extract/nkf.h"
#include "platform/encoding.h"
#include "platform/memory.h"

namespace extract {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// A meta charset belongs near the start of the page; a late mention is no declaration.
constexpr size_t kMetaWindow = 8192;

constexpr std::array<std::string_view, 16> kJapaneseCharsets = {
    "shift_jis",           "shift-jis",   "sjis",        "x-sjis",
    "windows-31j",         "cp932",       "ms932",       "ms_kanji",
    "csshiftjis",          "euc-jp",      "x-euc-jp",    "eucjp",
    "cseucpkdfmtjapanese", "iso-2022-jp", "csiso2022jp", "jis"};

std::optional<PageEncoding> ClassifyCharset(std::string_view name) {
    const std::string lower = LowerAscii(name);
    if (lower == "utf-8" || lower == "utf8") return PageEncoding::kUtf8;
    for (std::string_view japanese : kJapaneseCharsets) {
        if (lower == japanese) return PageEncoding::kJapanese;
    }
    return std::nullopt;
}

// The value after "charset=" in text (lowercased), up to a quote, blank, ";" or ">".
std::optional<PageEncoding> CharsetIn(std::string_view lower) {
    const size_t at = lower.find("charset=");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view value = lower.substr(at + 8);
    while (!value.empty() && (value[0] == '"' || value[0] == '\'' || IsBlank(value[0]))) {
        value.remove_prefix(1);
    }
    return ClassifyCharset(value.substr(0, value.find_first_of("\"'; \t\r\n>/")));
}

std::optional<PageEncoding> MetaCharset(std::string_view bytes) {
    const std::string lower = LowerAscii(bytes.substr(0, kMetaWindow));
    for (size_t at = lower.find("<meta"); at != std::string::npos;
         at = lower.find("<meta", at + 5)) {
        const size_t end = lower.find('>', at);
        if (auto found = CharsetIn(std::string_view(lower).substr(at, end - at))) return found;
    }
    return std::nullopt;
}

// Converted a chunk at a time, each chunk's memory given back once the converter has taken
// it: the page and its converted text are never both held whole.
std::string ToShiftJis(std::string bytes) {
    constexpr size_t kChunk = size_t{1} << 20;
    CNkfConverter converter;
    std::string text;
    // Line feeds gain a CR and JIS text loses its escapes: a little slack covers most pages.
    text.reserve(bytes.size() + bytes.size() / 16 + 16);
    const auto take_output = [&] {
        text += converter.Output().Written();
        converter.ClearOutput();
    };
    for (size_t at = 0; at < bytes.size(); at += kChunk) {
        const size_t length = std::min(kChunk, bytes.size() - at);
        converter.Feed(bytes.data() + at, length);
        platform::ReleasePages(bytes.data() + at, length);
        take_output();
    }
    std::string().swap(bytes);
    // The converter ends its output with a NUL when the input ends with one, after any
    // broken pair at the end.
    converter.Feed("", 1);
    converter.Finish();
    take_output();
    return text;
}

}  // namespace

PageEncoding RecognisePageEncoding(std::string_view bytes, std::string_view content_type) {
    if (bytes.substr(0, kBom.size()) == kBom) return PageEncoding::kUtf8;
    if (auto declared = CharsetIn(LowerAscii(content_type))) return *declared;
    if (auto declared = MetaCharset(bytes)) return *declared;
    const bool escapes = bytes.find('\x1B') != std::string_view::npos;
    return !escapes && platform::IsValidUtf8(bytes) ? PageEncoding::kUtf8 : PageEncoding::kJapanese;
}

PageText DecodePage(std::string bytes, std::string_view content_type) {
    PageText page;
    page.utf8 = RecognisePageEncoding(bytes, content_type) == PageEncoding::kUtf8;
    if (!page.utf8) {
        page.text = ToShiftJis(std::move(bytes));
    } else {
        if (bytes.starts_with(kBom)) bytes.erase(0, kBom.size());
        page.text = std::move(bytes);
    }
    page.text.resize(std::min(page.text.find('\0'), page.text.size()));
    return page;
}

}  // namespace extract

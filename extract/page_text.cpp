#include "extract/page_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "extract/html_scan.h"
#include "extract/nkf.h"
#include "platform/encoding.h"
#include "platform/memory.h"
#include "platform/parallel.h"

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
    if (lower == "utf-8" || lower == "utf8") return PageEncoding::Utf8;
    for (std::string_view japanese : kJapaneseCharsets) {
        if (lower == japanese) return PageEncoding::Japanese;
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

// How many bytes the rest of a page comes out as, once the converter reads plain Shift_JIS
// and all of the rest is text it would pass through (npos when any byte needs its rules).
// Checked in parts on several cores; parts begin after a LF, where the converter would have
// written that LF last.
size_t PlainShiftJisRestLength(std::string_view rest, int last) {
    const size_t parts = platform::PartCount(rest.size(), size_t{4} << 20);
    std::vector<size_t> starts{0};
    for (size_t i = 1; i < parts; ++i) {
        const size_t line_end = rest.find('\n', std::max(rest.size() / parts * i, starts.back()));
        if (line_end == std::string_view::npos) break;
        starts.push_back(line_end + 1);
    }
    starts.push_back(rest.size());
    std::vector<size_t> lengths(starts.size() - 1);
    platform::RunParts(lengths.size(), [&](size_t i) {
        lengths[i] = PlainShiftJisLength(rest.substr(starts[i], starts[i + 1] - starts[i]),
                                         i == 0 ? last : '\n');
    });
    size_t total = 0;
    for (size_t length : lengths) {
        if (length == std::string_view::npos) return length;
        total += length;
    }
    return total;
}

// Appends plain Shift_JIS as the converter writes it, a CR before each LF that has none,
// giving the memory of what it has appended back.
void AppendWithLineEnds(std::string_view rest, int last, std::string* text) {
    constexpr size_t kRelease = size_t{1} << 20;
    size_t released = 0;
    for (size_t at = 0; at < rest.size();) {
        const size_t line_end = std::min(rest.find('\n', at), rest.size());
        const char before = line_end > at ? rest[line_end - 1] : static_cast<char>(last);
        text->append(rest.substr(at, line_end - at));
        if (line_end == rest.size()) break;
        if (before != '\r') text->push_back('\r');
        text->push_back('\n');
        last = '\n';
        at = line_end + 1;
        if (at - released >= kRelease) {
            platform::ReleasePages(const_cast<char*>(rest.data()) + released, at - released);
            released = at;
        }
    }
}

// Converted a chunk at a time, each chunk's memory given back once the converter has taken
// it: the page and its converted text are never both held whole. Once the converter reads
// plain Shift_JIS, the rest may be passed through on several cores instead.
PageBytes ToShiftJis(PageBytes bytes) {
    constexpr size_t kChunk = size_t{1} << 20;
    CNkfConverter converter;
    std::string text;
    // Line feeds gain a CR and JIS text loses its escapes: a little slack covers most pages.
    text.reserve(bytes.size() + bytes.size() / 16 + 16);
    const auto take_output = [&] {
        text += converter.Output().Written();
        converter.ClearOutput();
    };
    bool pass_through_tried = false;
    for (size_t at = 0; at < bytes.size(); at += kChunk) {
        const size_t length = std::min(kChunk, bytes.size() - at);
        converter.Feed(bytes.begin() + at, length);
        take_output();
        // Tried once: a page that fails it is converted as usual.
        if (!pass_through_tried && at + length < bytes.size() && converter.InPlainShiftJis()) {
            pass_through_tried = true;
            const size_t next = at + length - converter.UnreadCount();
            const std::string_view rest = bytes.view().substr(next);
            const int last = converter.Output().LastByte();
            const size_t rest_length = PlainShiftJisRestLength(rest, last);
            // Line ends already CR LF: the page's own buffer becomes the text.
            if (rest_length == rest.size() && text.size() <= next) {
                bytes.ReplaceFront(next, text);
                return bytes;
            }
            if (rest_length != std::string_view::npos) {
                AppendWithLineEnds(rest, last, &text);
                return PageBytes(std::move(text));
            }
        }
        bytes.Release(at, length);
    }
    bytes = PageBytes();
    // The converter ends its output with a NUL when the input ends with one, after any
    // broken pair at the end.
    converter.Feed("", 1);
    converter.Finish();
    take_output();
    return PageBytes(std::move(text));
}

}  // namespace

PageEncoding RecognisePageEncoding(std::string_view bytes, std::string_view content_type) {
    if (bytes.substr(0, kBom.size()) == kBom) return PageEncoding::Utf8;
    if (auto declared = CharsetIn(LowerAscii(content_type))) return *declared;
    if (auto declared = MetaCharset(bytes)) return *declared;
    const bool escapes = bytes.find('\x1B') != std::string_view::npos;
    return !escapes && platform::IsValidUtf8(bytes) ? PageEncoding::Utf8 : PageEncoding::Japanese;
}

PageBytes::PageBytes(std::string bytes) : owned_(std::move(bytes)), size_(owned_.size()) {}

PageBytes::PageBytes(platform::MappedFile file) : mapped_(std::move(file)), size_(mapped_.size()) {}

PageBytes::PageBytes(PageBytes&& other) noexcept
    : owned_(std::move(other.owned_)),
      mapped_(std::move(other.mapped_)),
      offset_(std::exchange(other.offset_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PageBytes& PageBytes::operator=(PageBytes&& other) noexcept {
    owned_ = std::move(other.owned_);
    mapped_ = std::move(other.mapped_);
    offset_ = std::exchange(other.offset_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

const char* PageBytes::begin() const {
    return (mapped_.empty() ? owned_.data() : mapped_.data()) + offset_;
}

char* PageBytes::base() {
    return mapped_.empty() ? owned_.data() : mapped_.data();
}

void PageBytes::DropFront(size_t count) {
    count = std::min(count, size_);
    offset_ += count;
    size_ -= count;
}

void PageBytes::KeepFront(size_t count) {
    size_ = std::min(count, size_);
}

void PageBytes::ReplaceFront(size_t length, std::string_view text) {
    const size_t dropped = length - text.size();
    std::copy(text.begin(), text.end(), base() + offset_ + dropped);
    DropFront(dropped);
}

void PageBytes::Release(size_t at, size_t length) {
    platform::ReleasePages(base() + offset_ + at, length);
}

PageText DecodePage(PageBytes bytes, std::string_view content_type) {
    PageText page;
    page.utf8 = RecognisePageEncoding(bytes.view(), content_type) == PageEncoding::Utf8;
    if (!page.utf8) {
        page.text = ToShiftJis(std::move(bytes));
    } else {
        if (bytes.view().starts_with(kBom)) bytes.DropFront(kBom.size());
        page.text = std::move(bytes);
    }
    page.text.KeepFront(page.text.view().find('\0'));
    return page;
}

}  // namespace extract

#include "extract/html_scan.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/encoding.h"

namespace extract {

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// Single bytes that belong in a link text. Half-width katakana (0xA1-0xDF) are characters
// of Shift_JIS text, not control bytes.
bool IsTextByte(unsigned char c, bool utf8) {
    return (c >= 0x20 && c <= 0x7E) || (!utf8 && c >= 0xA1 && c <= 0xDF);
}

constexpr std::array<std::string_view, 8> kStrictSkipped = {"comment", "xmp",   "script", "applet",
                                                            "object",  "style", "head",   "title"};
constexpr std::array<std::string_view, 5> kNormalSkipped = {"comment", "script", "applet", "object",
                                                            "style"};
constexpr std::array<std::string_view, 1> kLooseSkipped = {"comment"};

std::span<const std::string_view> SkippedElements(int level) {
    if (level == kLevelStrict) return kStrictSkipped;
    if (level == kLevelLoose) return kLooseSkipped;
    return kNormalSkipped;
}

// The text phase when no link text is collected: the next "<" that begins a character.
// In UTF-8 no byte of a multibyte character is a "<"; in Shift_JIS a lead byte takes
// whatever byte follows it, so a "<" right after an odd run of lead bytes is passed over.
bool SkipTextUpToTag(size_t& pos, const HtmlText& text) {
    for (size_t from = pos;;) {
        const size_t found = text.bytes.find('<', from);
        if (found == std::string_view::npos) {
            pos = text.size();
            return false;
        }
        from = found + 1;
        if (!text.utf8 && IsSjisTrail(text, pos, found)) {
            pos = from;  // the two-byte character ends here
            continue;
        }
        pos = found + 1;
        return true;
    }
}

// The text phase of ReadTag: true when a "<" was taken (pos after it).
bool ReadTextUpToTag(size_t& pos, const HtmlText& text, std::string* link_text,
                     size_t link_capacity) {
    while (pos < text.size()) {
        // A full link text takes nothing more: the rest is passed over.
        if (!link_text || link_text->size() >= link_capacity - 4) return SkipTextUpToTag(pos, text);
        const size_t length = text.CharLength(pos);
        const unsigned char c = text.at(pos);
        std::string_view character = text.bytes.substr(pos, length);
        pos += length;
        if (length == 1 && c == '<') return true;
        if (length == 1 && !IsTextByte(c, text.utf8)) {
            character = link_text->empty() ? "" : " ";
        }
        link_text->append(character);
    }
    return false;
}

// "<!" forms; pos at the "!". Answers false when c is not "!".
bool ReadDeclarationStart(size_t& pos, const HtmlText& text, int& skip_mode, std::string& name,
                          int level) {
    if (text.at(pos) != '!') return false;
    auto byte_is = [&](size_t at, char c) { return at < text.size() && text.at(at) == c; };
    if (level == kLevelStrict && byte_is(pos + 1, '-') && byte_is(pos + 2, '-')) {
        name = "!--";
        skip_mode = kSkipComment;
        pos += 3;
    } else if (level == kLevelLoose && byte_is(pos + 1, '-')) {
        name = "!-";
        skip_mode = kSkipLooseComment;
        pos += 2;
    } else {
        name = "!";
        skip_mode = kSkipDeclaration;
        pos += 1;
    }
    return true;
}

bool SkipDeclaration(size_t& pos, const HtmlText& text, int skip_mode, int level) {
    int depth = 1;
    bool in_double = false, in_single = false;
    const int rule = level == kLevelLoose ? kSkipDeclaration : skip_mode;
    auto next_is = [&](std::string_view s) { return text.bytes.substr(pos, s.size()) == s; };
    while (pos < text.size()) {
        const size_t length = text.CharLength(pos);
        const char c = static_cast<char>(text.at(pos));
        pos += length;
        if (length > 1) continue;
        if (level == kLevelStrict) {
            if (c == '"') in_double = !in_double;
            if (c == '\'') in_single = !in_single;
            if (in_double || in_single || c == '"' || c == '\'') continue;
        }
        if (rule == kSkipDeclaration) {
            if (c == '<') ++depth;
            if (c == '>' && depth-- == 1) return true;
        } else if (rule == kSkipLooseComment && c == '-' && next_is(">")) {
            pos += 1;
            return true;
        } else if (rule == kSkipComment && c == '-' && next_is("->")) {
            pos += 2;
            return true;
        }
    }
    return false;
}

// Inside a skipped element only its closing tag counts; comments do not hide it.
bool SkipElementContent(size_t& pos, const HtmlText& text, const std::string& closing_name,
                        int level) {
    std::string name;
    TagBuffers scratch{&name, kTagNameCapacity, nullptr, 0, level};
    while (pos < text.size()) {
        ++pos;
        int scratch_skip = kSkipNone;
        if (ReadTag(pos, text, scratch_skip, scratch) == 1 && name == closing_name) {
            // The ">" of the closing tag is markup, not text of the page.
            SkipPastTagEnd(pos, text);
            return true;
        }
    }
    return false;
}

}  // namespace

// A byte other than a lead byte always ends a character, so only the run of lead bytes just
// before `at` decides: they pair up from its start, and an odd run leaves a lead byte that
// takes the byte at `at`.
bool IsSjisTrail(const HtmlText& text, size_t from, size_t at) {
    size_t run_start = at;
    while (run_start > from && IsSjisLeadByte(text.at(run_start - 1))) --run_start;
    return (at - run_start) % 2 == 1;
}

size_t HtmlText::Utf8CharLength(size_t pos) const {
    const size_t length = Utf8SequenceLength(at(pos));
    for (size_t i = 1; i < length; ++i) {
        if (pos + i >= size() || !IsContinuation(at(pos + i))) return 1;
    }
    return length;
}

bool HtmlText::ReadsAsUtf8(std::string_view piece) const {
    // ASCII reads the same in both encodings; most URLs and many notes are ASCII.
    return utf8 || std::all_of(piece.begin(), piece.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string HtmlText::ToUtf8(std::string_view piece) const {
    return ReadsAsUtf8(piece) ? std::string(piece) : platform::SjisToUtf8(piece);
}

std::string_view HtmlText::AsUtf8(std::string_view piece, std::string& storage) const {
    if (ReadsAsUtf8(piece)) return piece;
    storage = platform::SjisToUtf8(piece);
    return storage;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ToLowerAscii(c);
    return lower;
}

int ReadTag(size_t& pos, const HtmlText& text, int& skip_mode, TagBuffers& buffers) {
    --pos;
    if (!ReadTextUpToTag(pos, text, buffers.link_text, buffers.link_capacity)) return 0;
    if (pos >= text.size()) return 1;  // "<" was the last byte: the name stays as it was
    std::string& name = *buffers.name;
    if (ReadDeclarationStart(pos, text, skip_mode, name, buffers.level)) return 1;
    while (pos < text.size() && IsBlank(text.at(pos))) ++pos;
    name.clear();
    while (pos < text.size()) {
        const char c = static_cast<char>(text.at(pos++));
        if (IsBlank(c) || c == '>') break;
        name.push_back(c);
        if (name.size() >= buffers.name_capacity - 1) return 0;
    }
    --pos;  // the byte that ended the name is read again by the caller
    for (char& c : name) c = ToLowerAscii(c);
    return 1;
}

bool SkipBlock(size_t& pos, const HtmlText& text, const std::string& closing_name, int& skip_mode,
               int level) {
    --pos;
    const bool found = skip_mode == kSkipElement
                           ? SkipElementContent(pos, text, closing_name, level)
                           : SkipDeclaration(pos, text, skip_mode, level);
    if (found) skip_mode = kSkipNone;
    return found;
}

bool CheckSkipElement(const std::string& tag_name, std::string& closing_name, int& skip_mode,
                      int level) {
    for (std::string_view element : SkippedElements(level)) {
        if (tag_name != element) continue;
        closing_name = "/" + tag_name;
        skip_mode = kSkipElement;
        return true;
    }
    return false;
}

void SkipPastTagEnd(size_t& pos, const HtmlText& text) {
    const size_t end = text.bytes.find('>', pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
}

}  // namespace extract

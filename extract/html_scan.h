#pragma once
// The byte scanner under the link parser and the frame parser: reading up to the next tag,
// skipping declarations, comments and elements whose content does not count.
//
// The text is either Shift_JIS (the converted page) or UTF-8 (a page that came as UTF-8).
// A multibyte character is always stepped over as a whole and never examined byte by byte;
// in UTF-8 only a well-formed sequence counts as one, so a stray high byte cannot swallow
// the "<" after it.
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

namespace extract {

// Analysis levels.
inline constexpr int kLevelStrict = 1, kLevelNormal = 2, kLevelLoose = 3;

// Skip modes of the scanner.
inline constexpr int kSkipNone = 0, kSkipDeclaration = 1, kSkipLooseComment = 2, kSkipComment = 4,
                     kSkipElement = 8;

inline constexpr size_t kTagNameCapacity = 500;
inline constexpr size_t kLinkTextCapacity = 80;

// Shift_JIS lead bytes: the byte after one belongs to the same character.
inline bool IsSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

struct HtmlText {
    std::string_view bytes;
    bool utf8 = false;

    size_t size() const { return bytes.size(); }
    // Every byte the scanner examines goes through here, so a debug build catches any
    // read past the text.
    unsigned char at(size_t pos) const {
        assert(pos < bytes.size());
        return static_cast<unsigned char>(bytes[pos]);
    }
    // Bytes of the character that begins at pos (1 for a single byte); never past the end.
    size_t CharLength(size_t pos) const {
        const unsigned char lead = at(pos);
        if (lead < 0x80) return 1;
        if (!utf8) return IsSjisLeadByte(lead) && pos + 1 < size() ? 2 : 1;
        return Utf8CharLength(pos);
    }
    // CharLength in UTF-8 text of a character whose first byte is 0x80 or above.
    size_t Utf8CharLength(size_t pos) const;
    // A piece of the text as UTF-8, the form in which URLs and notes leave the parser.
    std::string ToUtf8(std::string_view piece) const;
    // The same without a copy where the piece already reads as UTF-8; otherwise the
    // conversion is put in storage, which the answer then points into.
    std::string_view AsUtf8(std::string_view piece, std::string& storage) const;

private:
    bool ReadsAsUtf8(std::string_view piece) const;
};

// True when the byte at `at` is the trail byte of a Shift_JIS character, given that a
// character begins at `from`.
bool IsSjisTrail(const HtmlText& text, size_t from, size_t at);

inline bool IsBlank(unsigned char c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}
// Inline: the scanners lower every byte of tag and attribute names.
inline char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerAscii(std::string_view text);

struct TagBuffers {
    std::string* name = nullptr;
    size_t name_capacity = kTagNameCapacity;
    std::string* link_text = nullptr;  // null: no link text is being collected
    size_t link_capacity = kLinkTextCapacity;
    int level = kLevelNormal;
};

// Reads text up to and including the next tag name. The caller has already taken the
// byte at which reading begins, so reading starts one byte before pos. Answers 1 when a
// tag name or a "<!" form was read (pos then at the byte that ended the name), 0 when the
// text ended first or the name was too long to be one.
int ReadTag(size_t& pos, const HtmlText& text, int& skip_mode, TagBuffers& buffers);

// Skips the rest of a declaration, comment or skipped element, starting one byte before
// pos. false when the text ran out first.
bool SkipBlock(size_t& pos, const HtmlText& text, const std::string& closing_name, int& skip_mode,
               int level);

// True (skip mode 8, closing name "/" + name) when the level skips the element's content.
bool CheckSkipElement(const std::string& tag_name, std::string& closing_name, int& skip_mode,
                      int level);

// Moves pos past the next ">" (to the end when there is none).
void SkipPastTagEnd(size_t& pos, const HtmlText& text);

}  // namespace extract

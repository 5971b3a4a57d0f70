/*
 * Formats text of arbitrary length and rewrites control characters in outside text. The three
 * Shown functions share ReplaceControls, which walks the text character by character and hands the
 * controls to a callback; they differ in how line breaks are treated. Multi-byte UTF-8 characters
 * that are not controls are copied whole, and other bytes that are not controls pass through as
 * they are.
 */
#include "engine/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace engine {

std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first pass measures and uses up args, so the second pass needs the copy. A negative
    // size, a formatting failure, gives an empty string.
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // The extra byte is the terminator, which lands on the string's own closing null.
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

namespace {

// Bytes of the UTF-8 character at `at`; 1 for a byte that starts none.
size_t Utf8Length(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 1;
    // A character cut off by the end of the text counts as one byte, which keeps the reads below
    // in range.
    if (n == 1 || at + n > text.size()) return 1;
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

void AppendEscaped(std::string* out, std::string_view control) {
    // Escapes byte by byte: ESC becomes \x1b, and the two-byte control C2 85 becomes \xc2\x85.
    for (char c : control) *out += Printf("\\x%02x", static_cast<unsigned char>(c));
}

// Bytes of the control character that starts at `at`: 1 for a C0 control, DEL or a stray
// byte of the C1 range, 2 for a C1 control in UTF-8, 0 for anything else.
size_t ControlLength(std::string_view text, size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return 1;
    if (c == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

}  // namespace

std::string ReplaceControls(std::string_view text, bool keep_tab,
                            void (*replace)(std::string* out, std::string_view control)) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t control = ControlLength(text, i);
        if (control > 0 && !(keep_tab && text[i] == '\t')) {
            replace(&out, text.substr(i, control));
            i += control;
            continue;
        }
        // Stepping over the whole character matters: in E3 81 82 the byte 81 alone would look like
        // a C1 control.
        const size_t n = Utf8Length(text, i);
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string ShownText(std::string_view text) {
    return ReplaceControls(text, true, AppendEscaped);
}

std::string ShownMessage(std::string_view text) {
    return ReplaceControls(text, true, [](std::string* out, std::string_view control) {
        if (control == "\n") {
            *out += '\n';
        } else {
            AppendEscaped(out, control);
        }
    });
}

std::string ShownComment(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops the CR of a CR LF pair, so the pair yields one blank and not two; a lone CR stays
        // and becomes a blank below.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        joined += text[i];
    }
    return ReplaceControls(joined, true, [](std::string* out, std::string_view control) {
        if (control == "\r" || control == "\n") {
            *out += ' ';
        } else {
            AppendEscaped(out, control);
        }
    });
}

}  // namespace engine

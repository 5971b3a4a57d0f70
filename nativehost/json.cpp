/*
 * Reads JSON text into a tree of JsonValue and writes strings back as JSON. ParseJson makes a
 * Reader for one text; Document checks the encoding, then Value looks at one character and passes
 * control to the method for that kind, with Object and Array calling Value again for what they
 * hold. All of them share pos_, which only moves forward, and the running count values_. A false
 * from any method ends the whole parse, so nothing is undone on failure and a half-filled result
 * is dropped.
 */
#include "nativehost/json.h"

#include "platform/encoding.h"

#include <cstdint>
#include <cstdlib>

namespace nativehost {

namespace {

// The length follows from the code's range: six bits go into each continuation byte and the rest
// into the lead byte. U+3042 gives e3 81 82. The caller has already ruled out surrogates.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// A recursive-descent reader; every method returns false at the first fault.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        // The whole text at once: outside strings the grammar allows ASCII only, so inside
        // them every byte above 0x7f may then be copied as it is.
        if (!platform::IsValidUtf8(text_)) return std::nullopt;
        JsonValue value;
        SkipBlanks();
        if (!Value(value, 0)) return std::nullopt;
        SkipBlanks();
        // Text left over after the value makes the whole document invalid, as in "1 2".
        if (pos_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return text_[pos_]; }

    void SkipBlanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++pos_;
    }

    bool Literal(std::string_view word) {
        // substr stops at the end of the text, so a word cut short simply compares unequal; pos_
        // moves only on a match.
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool Value(JsonValue& out, int depth) {
        // The count covers the whole document, containers included but member names not: [1,2]
        // counts three.
        if (AtEnd() || ++values_ > kMaxJsonValues) return false;
        switch (Peek()) {
            case '{':
                // Depth starts at 0 and grows only on entering a container, so the outermost one
                // is at depth 1 and kMaxJsonDepth levels are still accepted.
                return Object(out, depth + 1);
            case '[':
                return Array(out, depth + 1);
            case '"': {
                std::string text;
                if (!String(text)) return false;
                out = JsonValue(std::move(text));
                return true;
            }
            case 't':
                // Set before the word is checked, which does no harm because a false result
                // discards the value.
                out = JsonValue(true);
                return Literal("true");
            case 'f':
                out = JsonValue(false);
                return Literal("false");
            case 'n':
                out = JsonValue(nullptr);
                return Literal("null");
            default:
                return Number(out);
        }
    }

    bool Object(JsonValue& out, int depth) {
        if (depth > kMaxJsonDepth) return false;
        ++pos_;
        JsonObject members;
        SkipBlanks();
        if (!AtEnd() && Peek() == '}') {
            ++pos_;
            out = JsonValue(std::move(members));
            return true;
        }
        while (true) {
            SkipBlanks();
            std::string name;
            if (AtEnd() || Peek() != '"' || !String(name)) return false;
            SkipBlanks();
            if (AtEnd() || Peek() != ':') return false;
            ++pos_;
            SkipBlanks();
            JsonValue value;
            if (!Value(value, depth)) return false;
            if (!members.emplace(std::move(name), std::move(value)).second) return false;
            SkipBlanks();
            if (AtEnd()) return false;
            const char next = text_[pos_++];
            if (next == '}') break;
            // After a comma the loop demands another name, so a trailing comma fails.
            if (next != ',') return false;
        }
        out = JsonValue(std::move(members));
        return true;
    }

    bool Array(JsonValue& out, int depth) {
        if (depth > kMaxJsonDepth) return false;
        ++pos_;
        JsonArray items;
        SkipBlanks();
        if (!AtEnd() && Peek() == ']') {
            ++pos_;
            out = JsonValue(std::move(items));
            return true;
        }
        while (true) {
            SkipBlanks();
            items.emplace_back();
            // Filled in place: items does not grow until this call returns, so the reference stays
            // valid. After a trailing comma Value meets ']' and fails in Number.
            if (!Value(items.back(), depth)) return false;
            SkipBlanks();
            if (AtEnd()) return false;
            const char next = text_[pos_++];
            if (next == ']') break;
            if (next != ',') return false;
        }
        out = JsonValue(std::move(items));
        return true;
    }

    bool Hex4(uint32_t& code) {
        // pos_ never passes the end, so the subtraction cannot wrap.
        if (text_.size() - pos_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // \uXXXX, a surrogate pair as one character; a lone surrogate is no character.
    bool UnicodeEscape(std::string& out) {
        uint32_t code = 0;
        if (!Hex4(code)) return false;
        // A low half may only come second, right after its high half.
        if (code >= 0xdc00 && code <= 0xdfff) return false;
        if (code >= 0xd800 && code <= 0xdbff) {
            uint32_t low = 0;
            if (!Literal("\\u") || !Hex4(low) || low < 0xdc00 || low > 0xdfff) return false;
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        }
        AppendUtf8(out, code);
        return true;
    }

    bool Escape(std::string& out) {
        if (AtEnd()) return false;
        const char c = text_[pos_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                return UnicodeEscape(out);
            default:
                return false;
        }
    }

    bool String(std::string& out) {
        // Skips the opening quote, which the caller has already seen.
        ++pos_;
        while (!AtEnd()) {
            const unsigned char c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                ++pos_;
                return true;
            }
            // Control characters must come as escapes; a raw line feed or NUL inside a string is a
            // fault.
            if (c < 0x20) return false;
            if (c == '\\') {
                ++pos_;
                if (!Escape(out)) return false;
                continue;
            }
            out += static_cast<char>(c);
            ++pos_;
        }
        return false;
    }

    void Digits() {
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number(JsonValue& out) {
        const size_t start = pos_;
        if (!AtEnd() && Peek() == '-') ++pos_;
        if (AtEnd() || Peek() < '0' || Peek() > '9') return false;
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 left behind
        // is refused by whichever method reads on.
        if (Peek() == '0') {
            ++pos_;
        } else {
            Digits();
        }
        if (!AtEnd() && Peek() == '.') {
            const size_t fraction = ++pos_;
            Digits();
            // Digits may match nothing, so an unmoved position means that the required digits are
            // missing, as in "1.".
            if (pos_ == fraction) return false;
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++pos_;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
            const size_t exponent = pos_;
            Digits();
            if (pos_ == exponent) return false;
        }
        // No message uses a number's value; one beyond a double's range is still JSON.
        const std::string number(text_.substr(start, pos_ - start));
        // strtod needs a terminating NUL, which a view into the text lacks, hence the copy.
        out = JsonValue(std::strtod(number.c_str(), nullptr));
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t values_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Member(std::string_view name) const {
    const JsonObject* object = AsObject();
    if (object == nullptr) return nullptr;
    // The map's transparent comparison lets find take the view without building a string. The
    // pointer returned points into this value and lives no longer than it.
    const auto it = object->find(name);
    return it == object->end() ? nullptr : &it->second;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
    return Reader(text).Document();
}

std::string JsonQuoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace nativehost

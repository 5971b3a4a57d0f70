#include "engine/content_disposition.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/encoding.h"
#include "platform/text.h"

namespace engine {

namespace {

struct Parameter {
    std::string name;  // lower case
    std::string value;
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A quoted string from its opening quote on, unescaped; *at ends after the closing quote (or
// at the end of a string left open).
std::string QuotedString(std::string_view header, size_t* at) {
    std::string value;
    size_t i = *at + 1;
    for (; i < header.size() && header[i] != '"'; ++i) {
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        value += header[i];
    }
    *at = std::min(i + 1, header.size());
    return value;
}

// The parameters after the disposition type. Values are tokens or quoted strings; a bare
// value runs to the next ";", spaces and all, as servers send them.
std::vector<Parameter> Parameters(std::string_view header) {
    std::vector<Parameter> parameters;
    size_t at = header.find(';');
    while (at < header.size()) {
        ++at;  // the ";"
        const size_t equals = header.find_first_of("=;", at);
        if (equals == std::string_view::npos || header[equals] == ';') {
            at = equals;
            continue;
        }
        Parameter parameter{Lower(platform::Trim(header.substr(at, equals - at))), {}};
        at = equals + 1;
        while (at < header.size() && platform::IsBlank(header[at])) ++at;
        if (at < header.size() && header[at] == '"') {
            parameter.value = QuotedString(header, &at);
            at = header.find(';', at);
        } else {
            const size_t end = std::min(header.find(';', at), header.size());
            parameter.value = std::string(platform::Trim(header.substr(at, end - at)));
            at = end;
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// Bytes of a percent-encoded value; nullopt for a broken escape.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? platform::HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? platform::HexDigitValue(text[i + 2]) : -1;
        if (low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string utf8;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// charset'language'value-chars; nullopt when the charset is none of ours or the bytes are
// not of it.
std::optional<std::string> ExtendedValue(std::string_view value) {
    const size_t charset_end = value.find('\'');
    const size_t language_end =
        charset_end == std::string_view::npos ? charset_end : value.find('\'', charset_end + 1);
    if (language_end == std::string_view::npos) return std::nullopt;
    const std::string charset = Lower(value.substr(0, charset_end));
    std::optional<std::string> bytes = PercentDecoded(value.substr(language_end + 1));
    if (!bytes) return std::nullopt;
    if (charset == "utf-8") {
        if (platform::IsValidUtf8(*bytes)) return bytes;
    } else if (charset == "iso-8859-1") {
        return Latin1ToUtf8(*bytes);
    } else if (charset == "shift_jis" || charset == "windows-31j") {
        std::string utf8;
        if (platform::StrictSjisToUtf8(*bytes, &utf8)) return utf8;
    }
    return std::nullopt;
}

// Bytes of an unknown encoding: those that are not ASCII stay readable as their escapes.
std::string EscapedHighBytes(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

std::string PlainValue(const std::string& bytes) {
    if (platform::IsValidUtf8(bytes)) return bytes;
    std::string utf8;
    if (platform::StrictSjisToUtf8(bytes, &utf8)) return utf8;
    return EscapedHighBytes(bytes);
}

}  // namespace

std::optional<std::string> ContentDispositionName(std::string_view header) {
    std::optional<std::string> plain, extended;
    for (const Parameter& parameter : Parameters(header)) {
        if (parameter.name == "filename*" && !extended) {
            extended = ExtendedValue(parameter.value);
        } else if (parameter.name == "filename" && !plain) {
            plain = PlainValue(parameter.value);
        }
    }
    if (extended && !extended->empty()) return extended;
    if (plain && !plain->empty()) return plain;
    return std::nullopt;
}

}  // namespace engine

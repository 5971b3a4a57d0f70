/*
 * Turns a typed file-name pattern and a number range into a list of URLs or a preview text, with
 * helpers for numbers, recent entries and dropped URLs. SerialPattern::Parse splits the pattern
 * into a prefix, one rebuilt conversion and a suffix, and Format joins them again around a number.
 * BuildSerialList and SerialPreviewText write to the caller's output only once pattern and range
 * have both passed, so refused input leaves that output as it was.
 */
#include "extract/serial_list.h"

#include <cstdio>

#include "engine/internet.h"

namespace extract {

namespace {

// Defined for every char value, also the negative ones that non-ASCII bytes can give, where
// std::isdigit is not.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads up to two digits at pos into *value; false when a third digit follows.
bool ReadSmallNumber(std::string_view pattern, size_t& pos, int* value) {
    *value = 0;
    size_t digits = 0;
    while (pos < pattern.size() && IsDigit(pattern[pos])) {
        *value = *value * 10 + (pattern[pos++] - '0');
        // Leading zeros count as digits, so "%.003d" is refused. Stopping here also keeps a long
        // run of digits from overflowing *value.
        if (++digits > 2) return false;
    }
    return *value <= kMaxConversionWidth;
}

// Parses the conversion that begins at the "%" at pos; answers "" when it is refused.
std::string ReadConversion(std::string_view pattern, size_t& pos, bool* is_unsigned) {
    std::string conversion = "%";
    ++pos;
    std::string flags;
    while (pos < pattern.size() &&
           std::string_view("-+ #0").find(pattern[pos]) != std::string_view::npos) {
        // A repeated flag is kept once, which bounds the length of the conversion. Zeros before
        // the width are taken here as well: "%003d" has the flag 0 and the width 3 and comes out
        // as "%03d".
        if (flags.find(pattern[pos]) == std::string::npos) flags += pattern[pos];
        ++pos;
    }
    conversion += flags;
    int width = 0, precision = 0;
    const size_t width_at = pos;
    if (!ReadSmallNumber(pattern, pos, &width)) return "";
    if (pos > width_at) conversion += std::to_string(width);
    if (pos < pattern.size() && pattern[pos] == '.') {
        ++pos;
        if (!ReadSmallNumber(pattern, pos, &precision)) return "";
        // A dot without digits reads as precision 0, so "%.d" becomes "%.0d", which means the same
        // to printf.
        conversion += "." + std::to_string(precision);
    }
    if (pos >= pattern.size()) return "";
    const char type = pattern[pos++];
    // "*", "s", "n" and length modifiers such as "l" all end here, so an accepted conversion takes
    // exactly one int-sized argument.
    if (std::string_view("diuxXo").find(type) == std::string_view::npos) return "";
    *is_unsigned = type != 'd' && type != 'i';
    // "#" is defined for the octal and hexadecimal forms only.
    if (flags.find('#') != std::string::npos && (type == 'd' || type == 'i' || type == 'u')) {
        return "";
    }
    return conversion + type;
}

}  // namespace

bool SerialPattern::Parse(std::string_view pattern, platform::Error* error) {
    prefix_.clear();
    suffix_.clear();
    conversion_.clear();
    int conversions = 0;
    bool refused = false;
    for (size_t pos = 0; pos < pattern.size() && !refused;) {
        // Literal text goes to prefix_ until a conversion is accepted and to suffix_ afterwards:
        // "img%03d.jpg" gives "img", "%03d" and ".jpg", from which Format(7) makes "img007.jpg".
        std::string& literal = conversions == 0 ? prefix_ : suffix_;
        if (pattern[pos] != '%') {
            literal += pattern[pos++];
        } else if (pos + 1 < pattern.size() && pattern[pos + 1] == '%') {
            literal += '%';
            pos += 2;
        } else {
            conversion_ = ReadConversion(pattern, pos, &unsigned_);
            // A second conversion is refused even when it is well formed, since Format has only
            // one number to pass.
            refused = conversion_.empty() || ++conversions > 1;
        }
    }
    if (conversions == 0 || refused) {
        conversion_.clear();
        return platform::Fail(error, platform::ErrorCode::Format, kNoConversionMessage);
    }
    return true;
}

std::string SerialPattern::Format(int number) const {
    // conversion_ is "%" [flags] [width <= 99] [.precision <= 99] one of diuxXo, and the
    // argument has the type that conversion expects.
    char digits[256];
    // Width and precision of at most 99 keep the digits, with a sign or "0x", well inside the
    // buffer. The unsigned forms wrap a negative number: with a 32-bit int, -1 under "%x" prints
    // ffffffff.
    if (unsigned_) {
        std::snprintf(digits, sizeof digits, conversion_.c_str(), static_cast<unsigned>(number));
    } else {
        std::snprintf(digits, sizeof digits, conversion_.c_str(), number);
    }
    return prefix_ + digits + suffix_;
}

std::string WithTrailingSlash(std::string base) {
    // An empty base becomes "/".
    if (base.empty() || base.back() != '/') base += '/';
    return base;
}

int SerialNumber(std::string_view text) {
    int number = 0;
    for (char c : text) {
        // Tested before a digit is added, so the largest result is 99999999 * 10 + 9 = 999999999,
        // which fits an int. Later digits are ignored: "1234567890" gives 123456789.
        if (!IsDigit(c) || number > 99999999) break;
        number = number * 10 + (c - '0');
    }
    return number;
}

bool BuildSerialList(const std::string& base_url, std::string_view pattern, int start, int end,
                     std::vector<std::string>* urls, platform::Error* error) {
    if (end < start) return platform::Fail(error, platform::ErrorCode::Format, kRangeMessage);
    SerialPattern parsed;
    if (!parsed.Parse(pattern, error)) return false;
    const std::string base = WithTrailingSlash(base_url);
    urls->clear();
    // Both ends are included: 8 to 10 with "%02d" gives 08, 09 and 10.
    for (int i = start; i <= end; ++i) urls->push_back(base + parsed.Format(i));
    return true;
}

bool SerialPreviewText(const std::string& base_url, std::string_view pattern, int start, int end,
                       std::string* text, platform::Error* error) {
    SerialPattern parsed;
    if (!parsed.Parse(pattern, error)) return false;
    if (end < start) return platform::Fail(error, platform::ErrorCode::Format, kRangeMessage);
    const std::string base = WithTrailingSlash(base_url);
    const std::string dashes = std::string(62, '-') + "\r\n";
    *text = "ダウンロード予定ファイルの一覧\r\n" + dashes;
    for (int i = start; i <= end; ++i) *text += base + parsed.Format(i) + "\r\n";
    *text += dashes + "合計： " + std::to_string(end - start + 1) + "ファイルの予定です\r\n";
    return true;
}

void PromoteRecent(std::vector<std::string>& history, const std::string& value) {
    // Erasing the equal entry first keeps a history without duplicates free of them. The length is
    // not limited here.
    for (auto it = history.begin(); it != history.end(); ++it) {
        if (*it == value) {
            history.erase(it);
            break;
        }
    }
    history.insert(history.begin(), value);
}

DroppedUrl SplitDroppedUrl(const std::string& url) {
    DroppedUrl dropped;
    engine::inet::UrlParts parts;
    const std::string path = engine::inet::CrackUrl(url, &parts) ? parts.object : url;
    const size_t last_slash = url.rfind('/');
    if (path == "/" || last_slash == std::string::npos) {
        dropped.base_url = url;
        return dropped;
    }
    dropped.has_file_name = true;
    dropped.base_url = url.substr(0, last_slash + 1);
    // Empty when the URL ends in "/". For a URL ending in "/pics/img012.jpg" the name is
    // "img012.jpg", with digits_start 3 and digits_length 3; a name without digits leaves both at
    // 0.
    dropped.file_name = url.substr(last_slash + 1);
    const size_t digits = dropped.file_name.find_first_of("0123456789");
    if (digits != std::string::npos) {
        size_t end = digits;
        while (end < dropped.file_name.size() && IsDigit(dropped.file_name[end])) ++end;
        dropped.digits_start = digits;
        dropped.digits_length = end - digits;
    }
    return dropped;
}

}  // namespace extract

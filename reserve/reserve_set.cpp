/*
 * Backs the reserve sets with copying and comparing, and with the text forms that the store and
 * set files use for entries, numbered names and passwords. Parsing is lenient: ParseEntry and
 * ParseOldEntry take the tick through LeadingInt, which yields 0 for text without a number, so
 * malformed input becomes default fields instead of an error. Only ProtectedPassword reports
 * failure. EntriesHeld relies on NumberedName to decide which value names count as entries.
 */
#include "reserve/reserve_set.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/protect.h"
#include "strings/string_table.h"

using engine::CUrlInfo;

namespace reserve {

CReserveSet::CReserveSet() : date(ReserveNow()) {}

void CReserveSet::CopyFrom(const CReserveSet& other) {
    if (&other == this) return;
    identifier = other.identifier;
    name = other.name;
    date = other.date;
    comment = other.comment;
    folder = other.folder;
    urls.CopyFrom(other.urls);
    user_name = other.user_name;
    password = other.password;
}

bool CReserveSet::SameContent(const CReserveSet& other) const {
    if (name != other.name || date != other.date || comment != other.comment ||
        folder != other.folder || user_name != other.user_name || password != other.password ||
        urls.GetSize() != other.urls.GetSize()) {
        return false;
    }
    // Entries are compared by position, so the same URLs in another order count as different; the
    // size check above keeps the index valid in both lists.
    for (int i = 0; i < urls.GetSize(); ++i) {
        const CUrlInfo &a = urls[i], &b = other.urls[i];
        if (a.check != b.check || a.url != b.url || a.note != b.note) return false;
    }
    return true;
}

int32_t ReserveNow() {
    return static_cast<int32_t>(std::time(nullptr));
}

std::string FormatEntry(const CUrlInfo& entry) {
    return std::string(entry.check ? "1" : "0") + ";" + entry.url + ";" + entry.note;
}

CUrlInfo ParseEntry(std::string_view text) {
    std::string pieces[3];
    size_t found = 0;
    size_t start = 0;
    while (start <= text.size() && found < 3) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces[found++] = std::string(text.substr(start, end - start));
        start = end + 1;
    }
    return CUrlInfo(LeadingInt(pieces[0]) != 0 ? 1 : 0, pieces[1], pieces[2]);
}

CUrlInfo ParseOldEntry(std::string_view text) {
    const size_t semicolon = text.find(';');
    std::string url =
        semicolon == std::string_view::npos ? "" : std::string(text.substr(semicolon + 1));
    return CUrlInfo(LeadingInt(text) != 0 ? 1 : 0, std::move(url), "");
}

int32_t LeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps the 64-bit value from overflowing, however many digits
        // follow: "99999999999" gives 2147483647.
        if (value > std::numeric_limits<int32_t>::max()) {
            value = std::numeric_limits<int32_t>::max();
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string FormatNumbered(const char* format, int n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

int NumberedName(std::string_view name, size_t digits) {
    // At most nine digits pass, so std::stoi below cannot overflow.
    if (name.size() < digits || name.size() > 9) return -1;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    // Extra leading zeros are refused so that each number has one spelling: with two digits, "07"
    // is 7 and "100" is 100, but "007" is -1.
    if (name.size() > digits && name[0] == '0') return -1;
    return std::stoi(std::string(name));
}

int EntriesHeld(const std::vector<std::string>& names, int declared) {
    int held = 0;
    for (const std::string& name : names) {
        const int n = NumberedName(name, 3);
        // With "000", "002" and "007" held and 5 declared, the result is 3: "007" lies beyond the
        // declared count, and the gap at "001" still counts.
        if (n >= 0 && n < declared) held = std::max(held, n + 1);
    }
    return held;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? size : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string EntriesBeyondHeldNote(const std::string& name, int declared, int held) {
    // The loaded text is used as a printf format that the compiler cannot check: it must take a
    // string and two ints, in this order.
    return FormatText(strings::Load(kEntriesBeyondHeldText).c_str(), name.c_str(), declared, held);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

bool ProtectedPassword(const CReserveSet& set, std::string* stored, platform::Error* error) {
    *stored = platform::ProtectString(set.password);
    // An empty result for a non-empty password means that protection failed; an empty password is
    // a success.
    if (!stored->empty() || set.password.empty()) return true;
    return platform::Fail(error, platform::ErrorCode::System,
                          "パスワードを保護できません: 予約セット[" + set.name + "]");
}

}  // namespace reserve

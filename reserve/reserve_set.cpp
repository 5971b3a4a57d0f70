#include "reserve/reserve_set.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/protect.h"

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

bool ProtectedPassword(const CReserveSet& set, std::string* stored, std::string* error) {
    *stored = platform::ProtectString(set.password);
    if (!stored->empty() || set.password.empty()) return true;
    *error = "パスワードを保護できません: 予約セット[" + set.name + "]";
    return false;
}

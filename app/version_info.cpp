/*
 * Builds the program's version record, answers text queries on a copy of a record, packs a version
 * into one number and composes the mailto link. The record's builder and its reader both form keys
 * with StringQueryPath, so a string is found only under the exact translation and name it was
 * stored with. Queries succeed only after a successful Open.
 */
#include "app/version_info.h"

#include <cstdio>

#include "rakuda_version.h"

namespace app {

namespace {

// Japanese; the texts are UTF-8 (code page 65001).
constexpr uint32_t kJapaneseUtf8 = 0x0411u << 16 | 65001u;

// The holder and years of LICENSE, which the package and the release folder carry.
constexpr char kRightsNotice[] = "Copyright (C) 2026–2027 the Rakuda developers (MIT ライセンス)";

// Unreserved characters of RFC 3986 pass; '@' too where the address allows it.
std::string PercentEncode(const std::string& text, bool keep_at) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte above 0x7F gives a shift result of 0 to 15 and not a negative
    // index: "て" (E3 81 A6) becomes "%E3%81%A6".
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           (keep_at && c == '@');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string StringQueryPath(uint32_t translation, const std::string& name) {
    // 32 bits print as eight digits, nine bytes with the NUL. The cast matches %lx where uint32_t
    // is not unsigned long.
    char block[16];
    std::snprintf(block, sizeof block, "%08lx", static_cast<unsigned long>(translation));
    return std::string("\\StringFileInfo\\") + block + "\\" + name;
}

const VersionRecord& ProgramVersionRecord() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const VersionRecord record = [] {
        VersionRecord r;
        r.translations = {kJapaneseUtf8};
        r.strings[StringQueryPath(kJapaneseUtf8, "ProductName")] = "ラクダ";
        r.strings[StringQueryPath(kJapaneseUtf8, "ProductVersion")] = RAKUDA_VERSION_TEXT;
        r.strings[StringQueryPath(kJapaneseUtf8, "LegalCopyright")] = kRightsNotice;
        return r;
    }();
    return record;
}

bool CVersionReader::Open(const VersionRecord* record) {
    // "\VarFileInfo\Translation": the first (language, code page) pair.
    open_ = record && !record->translations.empty();
    // A failed Open also drops what an earlier one had loaded.
    record_ = open_ ? *record : VersionRecord{};
    translation_ = open_ ? record_.translations.front() : 0;
    return open_;
}

bool CVersionReader::Query(const std::string& name, std::string* text) const {
    if (!open_) return false;
    // Only the first translation is searched; on a miss *text stays untouched.
    auto it = record_.strings.find(StringQueryPath(translation_, name));
    if (it == record_.strings.end()) return false;
    *text = it->second;
    return true;
}

bool CVersionReader::ProductName(std::string* text) const {
    return Query("ProductName", text);
}

bool CVersionReader::ProductVersion(std::string* text) const {
    return Query("ProductVersion", text);
}

bool CVersionReader::LegalCopyright(std::string* text) const {
    return Query("LegalCopyright", text);
}

uint32_t ProductVersionNumber(const VersionRecord* record) {
    CVersionReader reader;
    std::string text;
    int major = 0, minor = 0, patch = 0;
    // All three numbers must parse although patch is then dropped: "3.12.5" gives 3 * 65536 + 12 =
    // 196620, "3.12" gives 0.
    if (!reader.Open(record) || !reader.ProductVersion(&text) ||
        std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) != 3) {
        return 0;
    }
    return (static_cast<uint32_t>(major) & 0xFFFF) << 16 | (static_cast<uint32_t>(minor) & 0xFFFF);
}

std::string MailSubject(const std::string& app_title, const std::string& version) {
    return app_title + " v" + version + "について";
}

std::string MailToUrl(const std::string& address, const std::string& subject) {
    std::string url = "mailto:" + PercentEncode(address, true);
    // Here '&' becomes "%26" and cannot end the subject field early.
    if (!subject.empty()) url += "?subject=" + PercentEncode(subject, false);
    return url;
}

}  // namespace app

#pragma once
// The program's version record and the reader that answers the start-up's and the About
// box's queries on it
// by the query paths of a version resource ("\VarFileInfo\Translation",
// "\StringFileInfo\0411fde9\ProductName"). The record is compiled into the program from
// the build's version; tests give the reader others. Qt-free.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace app {

// What a version resource holds for the reader: its translations, each
// language * 65536 + code page, and its string values under their query paths.
struct VersionRecord {
    std::vector<uint32_t> translations;
    std::map<std::string, std::string> strings;
};

// The string value's query path for a translation: "\StringFileInfo\%08lx\%s".
std::string StringQueryPath(uint32_t translation, const std::string& name);

// This program's record: product name "ラクダ", the build's product version, the rights
// notice, one translation (Japanese, UTF-8).
const VersionRecord& ProgramVersionRecord();

class CVersionReader {
public:
    // Holds a copy of the record and its first translation. false, and every later query
    // fails, when there is no record (null) or it lists no translation.
    bool Open(const VersionRecord* record);

    // Each false when the value is missing.
    bool ProductName(std::string* text) const;
    bool ProductVersion(std::string* text) const;
    bool LegalCopyright(std::string* text) const;

private:
    bool Query(const std::string& name, std::string* text) const;

    VersionRecord record_;
    bool open_ = false;
    uint32_t translation_ = 0;
};

// The product version of a record as major * 65536 + minor (each kept to 16 bits), read
// with "%d.%d.%d"; 0 when the record has no readable version.
uint32_t ProductVersionNumber(const VersionRecord* record);

// The subject of the mail to the author: "%s v%sについて" of the application title and
// the product version.
std::string MailSubject(const std::string& app_title, const std::string& version);

// "mailto:address?subject=..." with the subject percent-encoded as UTF-8 (RFC 6068), so
// that the desktop's URL handling keeps it; "mailto:address" without a subject.
std::string MailToUrl(const std::string& address, const std::string& subject);

}  // namespace app

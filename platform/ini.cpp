#include "platform/ini.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/encoding.h"
#include "platform/replace_file.h"
#include "platform/text.h"

namespace platform {

namespace {

// Read-modify-write of a file must not interleave between threads of this process.
std::mutex& FileMutex() {
    static std::mutex mutex;
    return mutex;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// The Windows call drops one pair of matching quotes around a value.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

struct ParsedLine {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string_view name;
    std::string_view value;
};

ParsedLine Parse(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() == ';') return {};
    if (line.front() == '[') {
        size_t close = line.find(']');
        return {ParsedLine::kSection,
                Trim(line.substr(1, close == line.npos ? line.npos : close - 1)),
                {}};
    }
    size_t eq = line.find('=');
    if (eq == line.npos) return {ParsedLine::kKey, line, {}};
    return {ParsedLine::kKey, Trim(line.substr(0, eq)), Unquote(Trim(line.substr(eq + 1)))};
}

// A file as lines of UTF-8 text; a missing file is an empty one.
struct IniDoc {
    std::vector<std::string> lines;

    // [begin, end) of the lines below the first header of `section`; begin is npos when absent.
    std::pair<size_t, size_t> SectionRange(std::string_view section) const {
        size_t begin = std::string::npos;
        for (size_t i = 0; i < lines.size(); ++i) {
            ParsedLine p = Parse(lines[i]);
            if (p.kind != ParsedLine::kSection) continue;
            if (begin != std::string::npos) return {begin, i};
            if (EqualsNoCase(p.name, section)) begin = i + 1;
        }
        return {begin, lines.size()};
    }

    // Index of the first line of `key` in the section, npos when absent.
    size_t FindKey(std::string_view section, std::string_view key) const {
        auto [begin, end] = SectionRange(section);
        if (begin == std::string::npos) return std::string::npos;
        for (size_t i = begin; i < end; ++i) {
            ParsedLine p = Parse(lines[i]);
            if (p.kind == ParsedLine::kKey && EqualsNoCase(p.name, key)) return i;
        }
        return std::string::npos;
    }
};

IniDoc Load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    IniDoc doc;
    std::istringstream text(ToUtf8Guessing(bytes.str()));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

// A link is written through: the file it points to is replaced, the link stays.
bool SaveAtomically(const std::string& file, const std::string& content) {
    std::error_code ec;
    std::string target =
        std::filesystem::exists(file, ec) ? std::filesystem::canonical(file, ec).string() : file;
    if (ec) return false;
    struct stat st {};
    mode_t mode = stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
    return ReplaceFile(target, content, mode, nullptr);  // the profile calls tell no reason
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != s.npos;
}

// A value as it goes into a line: line breaks cannot be held by a line-based file and become
// blanks; a value that is itself quoted gets one more pair, which the reader drops again.
std::string LineValue(std::string_view value) {
    std::string v(value);
    for (char& c : v) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) v = '"' + v + '"';
    return v;
}

// Section and key names that would read back as something else are refused.
bool WritableNames(std::string_view section, std::string_view key) {
    key = Trim(key);
    section = Trim(section);
    return !key.empty() && key.front() != '[' && key.front() != ';' && key.find('=') == key.npos &&
           !HasLineBreak(key) && section.find(']') == section.npos && !HasLineBreak(section);
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = Lower(c);
    return folded;
}

// The lines of a file split at its section headers, with the first section of each name and
// the first line of each key indexed, so that a batch of writes costs one pass, not one per
// value (an export of many reserve sets writes thousands).
class SectionedDoc {
public:
    explicit SectionedDoc(std::vector<std::string> lines) {
        parts_.emplace_back();  // the lines before the first header belong to no section
        for (auto& line : lines) {
            ParsedLine p = Parse(line);
            if (p.kind == ParsedLine::kSection) {
                index_.try_emplace(Folded(p.name), parts_.size());
                parts_.emplace_back();
            } else if (p.kind == ParsedLine::kKey && parts_.size() > 1) {
                parts_.back().keys.try_emplace(Folded(p.name), parts_.back().lines.size());
            }
            parts_.back().lines.push_back(std::move(line));
        }
    }

    void Put(std::string_view section, std::string_view key, std::string_view value) {
        key = Trim(key);
        section = Trim(section);
        std::string line = std::string(key) + "=" + LineValue(value);
        auto found = index_.find(Folded(section));
        if (found == index_.end()) {
            const std::vector<std::string>& last = parts_.back().lines;
            if (!last.empty() && !Trim(last.back()).empty()) parts_.back().lines.emplace_back();
            index_.emplace(Folded(section), parts_.size());
            Part& part = parts_.emplace_back();
            part.lines = {"[" + std::string(section) + "]", std::move(line)};
            part.keys.emplace(Folded(key), 1);
            return;
        }
        Part& part = parts_[found->second];
        if (auto k = part.keys.find(Folded(key)); k != part.keys.end()) {
            std::string written(Parse(part.lines[k->second]).name);  // the key keeps its spelling
            part.lines[k->second] = written + "=" + LineValue(value);
            return;
        }
        // New keys go after the section's last non-blank line; only blank lines move.
        size_t end = part.lines.size();
        while (end > 1 && Trim(part.lines[end - 1]).empty()) --end;
        part.lines.insert(part.lines.begin() + static_cast<std::ptrdiff_t>(end), std::move(line));
        part.keys.emplace(Folded(key), end);
    }

    std::string Text() const {
        std::string content;
        for (const Part& part : parts_) {
            for (const auto& line : part.lines) content += line + "\n";
        }
        return content;
    }

private:
    struct Part {
        std::vector<std::string> lines;  // a section's header first
        std::unordered_map<std::string, size_t> keys;
    };
    std::vector<Part> parts_;
    std::unordered_map<std::string, size_t> index_;
};

std::string CutToBuffer(std::string s, size_t buffer_size) {
    if (buffer_size == 0 || s.size() < buffer_size) return s;
    size_t n = buffer_size - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

bool FindValue(const std::string& file, std::string_view section, std::string_view key,
               std::string* value) {
    std::lock_guard lock(FileMutex());
    IniDoc doc = Load(file);
    size_t at = doc.FindKey(Trim(section), Trim(key));
    if (at == std::string::npos) return false;
    *value = std::string(Parse(doc.lines[at]).value);
    return true;
}

void AppendUnique(std::vector<std::string>* names, std::string_view name) {
    for (const auto& n : *names) {
        if (EqualsNoCase(n, name)) return;
    }
    names->emplace_back(name);
}

// The answer of a string lookup: the value found, or the default less its trailing blanks.
std::string StringAnswer(bool found, std::string value, std::string_view def, size_t buffer_size) {
    if (!found) {
        value = TrimEnd(def);
    }
    return CutToBuffer(std::move(value), buffer_size);
}

// The answer of an integer lookup: the leading number of the value found, else the default.
int32_t IntAnswer(bool found, const std::string& value, int32_t def) {
    if (!found || value.empty()) return def;
    size_t i = 0;
    bool negative = value[0] == '-';
    if (value[0] == '-' || value[0] == '+') ++i;
    uint32_t n = 0;  // wraps like the Windows call
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + static_cast<uint32_t>(value[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - n : n);
}

}  // namespace

std::string GetProfileString(const std::string& file, std::string_view section,
                             std::string_view key, std::string_view def, size_t buffer_size) {
    std::string value;
    const bool found = FindValue(file, section, key, &value);
    return StringAnswer(found, std::move(value), def, buffer_size);
}

int32_t GetProfileInt(const std::string& file, std::string_view section, std::string_view key,
                      int32_t def) {
    std::string value;
    const bool found = FindValue(file, section, key, &value);
    return IntAnswer(found, value, def);
}

// Folded "section\nkey" to the value of the first such key below the first header of the
// section, as FindValue would find it.
struct ProfileReader::Index {
    std::unordered_map<std::string, std::string> values;
    std::vector<std::string> sections;                               // as written, each name once
    std::unordered_map<std::string, std::vector<std::string>> keys;  // by folded section
    bool Find(std::string_view section, std::string_view key, std::string* value) const {
        const auto it = values.find(Folded(Trim(section)) + "\n" + Folded(Trim(key)));
        if (it == values.end()) return false;
        *value = it->second;
        return true;
    }
};

ProfileReader::ProfileReader(const std::string& file) : index_(std::make_unique<Index>()) {
    std::lock_guard lock(FileMutex());
    std::unordered_set<std::string> sections;
    std::string current;
    bool first_header = false;
    for (const auto& line : Load(file).lines) {
        ParsedLine p = Parse(line);
        if (p.kind == ParsedLine::kSection) {
            current = Folded(p.name);
            first_header = sections.insert(current).second;
            if (first_header) index_->sections.emplace_back(p.name);
        } else if (p.kind == ParsedLine::kKey && first_header &&
                   index_->values.emplace(current + "\n" + Folded(p.name), std::string(p.value))
                       .second) {
            index_->keys[current].emplace_back(p.name);
        }
    }
}

ProfileReader::~ProfileReader() = default;

std::string ProfileReader::GetString(std::string_view section, std::string_view key,
                                     std::string_view def, size_t buffer_size) const {
    std::string value;
    const bool found = index_->Find(section, key, &value);
    return StringAnswer(found, std::move(value), def, buffer_size);
}

int32_t ProfileReader::GetInt(std::string_view section, std::string_view key, int32_t def) const {
    std::string value;
    const bool found = index_->Find(section, key, &value);
    return IntAnswer(found, value, def);
}

std::vector<std::string> ProfileReader::Sections() const {
    return index_->sections;
}

std::vector<std::string> ProfileReader::Keys(std::string_view section) const {
    const auto it = index_->keys.find(Folded(Trim(section)));
    return it == index_->keys.end() ? std::vector<std::string>{} : it->second;
}

bool WriteProfileStrings(const std::string& file, const std::vector<ProfileEntry>& entries) {
    for (const auto& e : entries) {
        if (!WritableNames(e.section, e.key)) return false;
    }
    std::lock_guard lock(FileMutex());
    SectionedDoc doc(Load(file).lines);
    for (const auto& e : entries) doc.Put(e.section, e.key, e.value);
    return SaveAtomically(file, doc.Text());
}

bool WriteProfileString(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view value) {
    return WriteProfileStrings(file,
                               {{std::string(section), std::string(key), std::string(value)}});
}

std::vector<std::string> GetProfileSections(const std::string& file) {
    std::lock_guard lock(FileMutex());
    std::vector<std::string> names;
    for (const auto& line : Load(file).lines) {
        ParsedLine p = Parse(line);
        if (p.kind == ParsedLine::kSection) AppendUnique(&names, p.name);
    }
    return names;
}

std::vector<std::string> GetProfileKeys(const std::string& file, std::string_view section) {
    std::lock_guard lock(FileMutex());
    IniDoc doc = Load(file);
    auto [begin, end] = doc.SectionRange(Trim(section));
    std::vector<std::string> names;
    for (size_t i = begin; begin != std::string::npos && i < end; ++i) {
        ParsedLine p = Parse(doc.lines[i]);
        if (p.kind == ParsedLine::kKey) AppendUnique(&names, p.name);
    }
    return names;
}

}  // namespace platform

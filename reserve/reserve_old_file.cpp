// The reserve file of the oldest layout, read once when it is converted into the store.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "engine/prompter.h"
#include "platform/encoding.h"
#include "reserve/reserve_list.h"

using engine::Prompter;

namespace reserve {

namespace {

constexpr char kOpenFailed[] =
    "他のプロセスにより読込みが拒否されている/ファイルに読込み属性がない\n"
    "いずれかの理由で予約リストファイルがオープンでしませんでした。\n%s";

class LineReader {
public:
    explicit LineReader(const std::string& text) : in_(text) {}
    // The next line without its line end (LF or CR LF); false at the end of the text.
    bool Next(std::string* line) {
        if (!std::getline(in_, *line)) return false;
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return true;
    }

private:
    std::istringstream in_;
};

bool Holds(const std::string& line, std::string_view text) {
    return line.find(text) != std::string::npos;
}

std::string AfterFirstEquals(const std::string& line) {
    const size_t at = line.find('=');
    return at == std::string::npos ? "" : line.substr(at + 1);
}

// A key of a set's line: at the start of the line (after blanks), so that a URL or comment
// that holds "NAME=" or "DATE=" stays what it is.
bool StartsWithKey(const std::string& line, std::string_view key) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && line.compare(first, key.size(), key) == 0;
}

// "%d/%d/%d %d:%d:%d" in local time; false when the text does not hold all six numbers.
bool ParseLocalDate(const std::string& text, int32_t* date) {
    std::tm tm{};
    if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6) {
        return false;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    *date = static_cast<int32_t>(t);
    return true;
}

void ReadSetLine(const std::string& line, CReserveSet& set) {
    if (StartsWithKey(line, "NAME=")) {
        set.name = AfterFirstEquals(line);
    } else if (StartsWithKey(line, "DATE=")) {
        ParseLocalDate(AfterFirstEquals(line), &set.date);
    } else if (StartsWithKey(line, "COMMENT=")) {
        set.comment = AfterFirstEquals(line);
    } else if (StartsWithKey(line, "FOLDER=")) {
        set.folder = AfterFirstEquals(line);
    } else if (StartsWithKey(line, "FILE=")) {
        set.urls.AddNew(LeadingInt(AfterFirstEquals(line)) != 0 ? 1 : 0, ParseOldEntry(line).url,
                        "");
    }
}

}  // namespace

bool CReserveList::ReadOldFile(const std::string& path, Prompter* prompter) {
    modified = 0;
    RemoveAll();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    // Only a plain file is read (and then deleted by the conversion): a folder or a device
    // named by the setting is neither read without end nor removed.
    std::ifstream file;
    if (status.type() == std::filesystem::file_type::regular) file.open(path, std::ios::binary);
    if (!file.is_open()) {
        if (prompter)
            prompter->MessageBox(FormatText(kOpenFailed, path.c_str()), engine::msgbox::kOk);
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) return false;
    LineReader reader(platform::ToUtf8Guessing(bytes.str()));

    int version = 0;
    int counter = -1;
    std::string line;
    bool have_line = reader.Next(&line);
    while (have_line) {
        if (line.empty()) {
            have_line = reader.Next(&line);
            continue;
        }
        if (Holds(line, "[CONFIG]")) {
            if (reader.Next(&line) && Holds(line, "="))
                version = LeadingInt(AfterFirstEquals(line));
            have_line = reader.Next(&line);
            continue;
        }
        if (version != 1) {
            have_line = reader.Next(&line);
            continue;
        }
        if (Holds(line, "[SETS]")) {
            if (reader.Next(&line) && Holds(line, "Number") && Holds(line, "=")) counter = 0;
            have_line = reader.Next(&line);
            continue;
        }
        if (counter < 0 || !Holds(line, FormatNumbered("[%02d]", counter))) {
            have_line = reader.Next(&line);
            continue;
        }
        std::unique_ptr<CReserveSet> set(new (std::nothrow) CReserveSet);
        if (!set) return false;
        set->identifier = NextFreeId();
        if (set->identifier == 0) return false;  // full: the file must stay for the sets left
        CReserveSet& current = *set;
        Add(std::move(set), true);
        // The set runs to an empty line, the end, or the next header (examined again above).
        while ((have_line = reader.Next(&line)) && !line.empty() && line[0] != '[') {
            ReadSetLine(line, current);
        }
        ++counter;
        if (have_line && !line.empty() && line[0] == '[') continue;
        if (have_line) have_line = reader.Next(&line);
    }
    return true;
}

}  // namespace reserve

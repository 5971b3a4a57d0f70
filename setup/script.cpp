/*
 * Turns the INI file into an InstallScript, or into nullopt when a value fails its check.
 * LoadScript reads the required names first, then the optional values and the numbered lists, and
 * checks the paths last, so callers can join the install, group and link paths to a folder as they
 * are. The checks split values with the same SplitAtComma and SplitGroupValue that later users of
 * the entries call, so both see the same parts.
 */
#include "setup/script.h"

#include "platform/ini.h"

namespace setup {

namespace {

constexpr size_t kValueBuffer = 260, kNameBuffer = 100, kTsrBuffer = 10;

// Stops at the first number that is missing or empty: with 1, 2 and 4 present, 4 is not read.
// Entry n ends up at index n - 1.
std::vector<std::string> NumberedValues(const platform::ProfileReader& ini, const char* section) {
    std::vector<std::string> values;
    for (int n = 1;; ++n) {
        std::string value = ini.GetString(section, std::to_string(n), "", kValueBuffer);
        if (value.empty()) return values;
        values.push_back(std::move(value));
    }
}

bool IsPlainName(const std::string& name) {
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Without a comma the head is both source and target, so one check covers both. "a," fails because
// its target is empty.
bool InstallEntryIsSafe(const std::string& value) {
    const CommaSplit parts = SplitAtComma(value);
    return IsContainedPath(parts.head) && (!parts.had_comma || IsContainedPath(parts.rest));
}

bool GroupEntryIsSafe(const std::string& value) {
    return IsContainedPath(SplitGroupValue(value).target);
}

bool LinkEntryIsSafe(const std::string& value) {
    const CommaSplit parts = SplitAtComma(value);
    return parts.had_comma && IsContainedPath(parts.head) && IsContainedPath(parts.rest);
}

}  // namespace

CommaSplit SplitAtComma(const std::string& value) {
    const size_t comma = value.find(',');
    if (comma == std::string::npos) return {value, "", false};
    return {value.substr(0, comma), value.substr(comma + 1), true};
}

// "Editor,bin/ed,-n 5" gives the name "Editor", the target "bin/ed" and the arguments "-n 5";
// later commas stay in the arguments.
GroupValue SplitGroupValue(const std::string& value) {
    const CommaSplit name = SplitAtComma(value);
    const CommaSplit target = SplitAtComma(name.had_comma ? name.rest : value);
    return {name.had_comma ? name.head : "", target.head, target.rest};
}

bool IsContainedPath(const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.back() == '/') return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        // Compares whole parts between slashes, so "a/../b" is refused while "a..b" passes.
        if (relative.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::optional<InstallScript> LoadScript(const std::string& path) {
    const platform::ProfileReader ini(path);
    InstallScript s;
    s.title = ini.GetString("Install", "Title", "", kNameBuffer);
    s.folder = ini.GetString("Install", "Folder", "", kNameBuffer);
    // Folder becomes a directory name and the last part of a registry key, so neither "/" nor "\"
    // may add a level.
    if (s.title.empty() || s.folder.empty() || !IsPlainName(s.folder)) return std::nullopt;
    s.tsr = ini.GetString("Install", "TSR", "", kTsrBuffer) == "1";
    s.open = ini.GetString("Install", "Open", "", kValueBuffer);
    s.icon = ini.GetString("Install", "Icon", "", kValueBuffer);
    s.desktop_id = ini.GetString("Install", "DesktopId", "", kNameBuffer);
    s.install = NumberedValues(ini, "Install");
    s.group = NumberedValues(ini, "Group");
    s.reg = NumberedValues(ini, "Reg");
    s.link = NumberedValues(ini, "Link");
    if (s.install.empty()) return std::nullopt;  // entry 1 is the program the shortcuts start
    for (const std::string& v : s.install)
        if (!InstallEntryIsSafe(v)) return std::nullopt;
    for (const std::string& v : s.group)
        if (!GroupEntryIsSafe(v)) return std::nullopt;
    for (const std::string& v : s.link)
        if (!LinkEntryIsSafe(v)) return std::nullopt;
    if (!s.icon.empty() && !IsContainedPath(s.icon)) return std::nullopt;
    if (!s.desktop_id.empty() && !IsPlainName(s.desktop_id)) return std::nullopt;
    return s;
}

}  // namespace setup

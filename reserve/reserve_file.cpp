#include "reserve/reserve_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "engine/prompter.h"
#include "platform/ini.h"
#include "platform/protect.h"
#include "reserve/reserve_list.h"

namespace {

constexpr char kLimitQuestion[] =
    "ファイル内の予約セットすべてを読み込むことができませんが処理を続けますか";
constexpr char kDuplicateQuestion[] = "重複する予約セット[%s]がありました\n上書きしますか？";

std::string SetSection(int i) {
    return FormatNumbered("SET_No.%02d", i);
}

bool AddSet(std::vector<platform::ProfileEntry>& entries, const std::string& section,
            const CReserveSet& set, std::string* error) {
    std::string password;
    if (!ProtectedPassword(set, &password, error)) return false;
    auto add = [&](std::string key, std::string value) {
        entries.push_back({section, std::move(key), std::move(value)});
    };
    add("NAME", set.name);
    add("DATE", std::to_string(set.date));
    add("COMMENT", set.comment);
    add("FOLDER", set.folder);
    add("FILES", std::to_string(set.urls.GetSize()));
    add("USERNAME", set.user_name);
    add("PASSWORD", password);
    for (int j = 0; j < set.urls.GetSize(); ++j)
        add(FormatNumbered("%03d", j), FormatEntry(set.urls[j]));
    return true;
}

bool ReadSet(const platform::ProfileReader& file, const std::string& section, CReserveSet& set) {
    auto text = [&](const char* key, const char* def) { return file.GetString(section, key, def); };
    set.date = file.GetInt(section, "DATE", 0);
    set.comment = text("COMMENT", "");
    set.folder = text("FOLDER", "");
    set.user_name = text("USERNAME", "");
    set.password = platform::UnprotectString(text("PASSWORD", ""));
    const int files = file.GetInt(section, "FILES", 0);
    for (int j = 0; j < files; ++j) {
        const CUrlInfo entry = ParseEntry(text(FormatNumbered("%03d", j).c_str(), "0;;"));
        if (set.urls.AddNew(entry.check, entry.url, entry.note) < 0) return false;
    }
    return true;
}

}  // namespace

bool ExportReserveSets(const CReserveList& list, const std::string& path, std::string* error) {
    std::string ignored_error;
    if (!error) error = &ignored_error;
    const std::string& order = list.display_order();
    std::vector<platform::ProfileEntry> entries{
        {"COMMON", "SET_NUM", std::to_string(order.size())}};
    for (size_t i = 0; i < order.size(); ++i) {
        const int index = list.FindById(order[i]);
        if (index >= 0 && !AddSet(entries, SetSection(static_cast<int>(i)), list[index], error)) {
            return false;
        }
    }
    const std::string temp = path + ".part";
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    if (platform::WriteProfileStrings(temp, entries)) {
        std::filesystem::rename(temp, path, ec);
        if (!ec) return true;
    }
    std::filesystem::remove(temp, ec);
    *error = "ファイルに書き込めません: " + path;
    return false;
}

int ImportReserveSets(CReserveList& list, const std::string& path, Prompter& prompter) {
    const platform::ProfileReader file(path);
    int count = file.GetInt("COMMON", "SET_NUM", 0);
    if (count <= 0) return 0;
    const int held = list.GetSize();
    if (held + count > kReserveMaxSets) {
        if (prompter.MessageBox(kLimitQuestion, msgbox::kYesNo | msgbox::kIconInformation) !=
            msgbox::kIdYes) {
            return 0;
        }
        count = std::max(kReserveMaxSets - held, 0);
    }
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const std::string section = SetSection(i);
        const std::string name = file.GetString(section, "NAME", "");
        const int existing = list.FindByName(name);
        if (existing >= 0) {
            std::vector<char> question(sizeof kDuplicateQuestion + name.size());
            std::snprintf(question.data(), question.size(), kDuplicateQuestion, name.c_str());
            if (prompter.MessageBox(question.data(), msgbox::kYesNo | msgbox::kIconInformation) !=
                msgbox::kIdYes) {
                continue;
            }
            list.RemoveAt(existing);
            list.modified = 1;
        }
        std::unique_ptr<CReserveSet> set(new (std::nothrow) CReserveSet);
        if (!set || !ReadSet(file, section, *set)) {
            prompter.MessageBox(kReserveAllocFailed, msgbox::kOk);
            break;
        }
        set->identifier = list.NextFreeId();
        if (set->identifier == 0) break;
        set->name = name;
        list.Add(std::move(set), true);
        list.modified = 1;
        ++added;
    }
    return added;
}

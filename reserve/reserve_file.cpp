/*
 * Writes reserve sets to a profile file and reads them back into a list. COMMON/SET_NUM holds the
 * declared count, each set has a section of its own, and its URLs sit there under numbered keys.
 * Export gathers all entries in memory, in display order, and then writes them through a temporary
 * file. Import picks the sections that exist and carry a name, fits them to the free places in the
 * list and loads them one by one, asking before it replaces a set of the same name. What the file
 * declared but lacked is shown in one message after the loading.
 */
#include "reserve/reserve_file.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "engine/prompter.h"
#include "platform/ini.h"
#include "platform/protect.h"
#include "reserve/reserve_list.h"
#include "strings/string_table.h"

using engine::CUrlInfo;
using engine::Prompter;

namespace reserve {

namespace {

constexpr char kLimitQuestion[] =
    "ファイル内の予約セットすべてを読み込むことができませんが処理を続けますか";
constexpr char kDuplicateQuestion[] = "重複する予約セット[%s]がありました\n上書きしますか？";

std::string SetSection(int i) {
    // Numbers start at 0, so the first set is in "SET_No.00".
    return FormatNumbered("SET_No.%02d", i);
}

bool AddSet(std::vector<platform::ProfileEntry>& entries, const std::string& section,
            const CReserveSet& set, platform::Error* error) {
    std::string password;
    // Done before any entry is added, so a set whose password cannot be protected leaves nothing
    // behind in entries.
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

// Reads the set of a section; what it declares beyond what it holds goes into *notes.
bool ReadSet(const platform::ProfileReader& file, const std::string& section, CReserveSet& set,
             std::vector<std::string>* notes) {
    auto text = [&](const char* key, const char* def) { return file.GetString(section, key, def); };
    set.date = file.GetInt(section, "DATE", 0);
    set.comment = text("COMMENT", "");
    set.folder = text("FOLDER", "");
    set.user_name = text("USERNAME", "");
    set.password = platform::UnprotectString(text("PASSWORD", ""));
    const int declared = file.GetInt(section, "FILES", 0);
    // FILES is only a claim; the loop below runs to the number of entries the section holds, and a
    // shortfall becomes a note.
    const int files = EntriesHeld(file.Keys(section), declared);
    if (files < declared) notes->push_back(EntriesBeyondHeldNote(set.name, declared, files));
    for (int j = 0; j < files; ++j) {
        const CUrlInfo entry = ParseEntry(text(FormatNumbered("%03d", j).c_str(), "0;;"));
        // A refused entry gives up the whole set; ImportSections then reports the failure and
        // stops.
        if (set.urls.AddNew(entry.check, entry.url, entry.note) < 0) return false;
    }
    return true;
}

// The sections "SET_No.%02d" below the declared count that the file holds and that name a
// set, in order. Absent and nameless ones are left out and counted in *notes.
std::vector<std::string> NamedSetSections(const platform::ProfileReader& file, int declared,
                                          std::vector<std::string>* notes) {
    constexpr std::string_view kPrefix = "SET_No.";
    std::vector<int> held;
    // Goes through the sections present instead of counting up to declared, so a huge SET_NUM
    // costs no extra work. With 5 declared and sections 0, 1 and 3 present, the first note gets 5
    // and 3; if section 3 has no name, 0 and 1 are returned and the second note gets 1.
    for (const std::string& section : file.Sections()) {
        // A section name shorter than the prefix differs at its end, so the substr below stays in
        // range.
        if (strncasecmp(section.c_str(), kPrefix.data(), kPrefix.size()) != 0) continue;
        const int n = NumberedName(std::string_view(section).substr(kPrefix.size()), 2);
        if (n >= 0 && n < declared) held.push_back(n);
    }
    // The file may list its sections in any order; sets are loaded by number.
    std::sort(held.begin(), held.end());
    if (static_cast<int>(held.size()) < declared) {
        notes->push_back(FormatText(strings::Load(kSetsBeyondHeldText).c_str(), declared,
                                    static_cast<int>(held.size())));
    }
    std::vector<std::string> named;
    for (int n : held) {
        if (!file.GetString(SetSection(n), "NAME", "").empty()) named.push_back(SetSection(n));
    }
    const int nameless = static_cast<int>(held.size() - named.size());
    if (nameless > 0) notes->push_back(FormatText(strings::Load(9304).c_str(), nameless));
    return named;
}

// Answers false when the duplicate is to stay (the section is skipped).
bool ReplaceDuplicate(CReserveList& list, const std::string& name, Prompter& prompter) {
    const int existing = list.FindByName(name);
    if (existing < 0) return true;
    if (prompter.MessageBox(FormatText(kDuplicateQuestion, name.c_str()),
                            engine::msgbox::kYesNo | engine::msgbox::kIconInformation) !=
        engine::msgbox::kIdYes) {
        return false;
    }
    list.RemoveAt(existing);
    list.modified = 1;
    return true;
}

// Answers how many sets were added. A declined duplicate skips just its section, while a failed
// read or a lack of free ids ends the loop; sets added before that stay in the list and in the
// count.
int ImportSections(CReserveList& list, const platform::ProfileReader& file,
                   const std::vector<std::string>& sections, Prompter& prompter,
                   std::vector<std::string>* notes) {
    int added = 0;
    for (const std::string& section : sections) {
        const std::string name = file.GetString(section, "NAME", "");
        if (!ReplaceDuplicate(list, name, prompter)) continue;
        std::unique_ptr<CReserveSet> set(new (std::nothrow) CReserveSet);
        // The name is set before ReadSet, which does not read it but uses it in its note.
        if (set) set->name = name;
        if (!set || !ReadSet(file, section, *set, notes)) {
            prompter.MessageBox(kReserveAllocFailed, engine::msgbox::kOk);
            break;
        }
        // 0 means that no id is left.
        set->identifier = list.NextFreeId();
        if (set->identifier == 0) break;
        list.Add(std::move(set), true);
        list.modified = 1;
        ++added;
    }
    return added;
}

}  // namespace

bool ExportReserveSets(const CReserveList& list, const std::string& path, platform::Error* error) {
    const std::string& order = list.display_order();
    std::vector<platform::ProfileEntry> entries{
        {"COMMON", "SET_NUM", std::to_string(order.size())}};
    for (size_t i = 0; i < order.size(); ++i) {
        // The display order holds one id per character; the section number is the position in that
        // order, not the index in the list.
        const int index = list.FindById(order[i]);
        if (index >= 0 && !AddSet(entries, SetSection(static_cast<int>(i)), list[index], error)) {
            return false;
        }
    }
    const std::string temp = path + ".part";
    std::error_code ec;
    // Clears what an earlier attempt may have left; a missing file is no problem, so ec is not
    // looked at.
    std::filesystem::remove(temp, ec);
    std::error_code renamed;  // stays clear when the write failed: the profile call tells no errno
    if (platform::WriteProfileStrings(temp, entries)) {
        // The temporary file lies beside the target, so the rename replaces the target in one
        // step, and a failed write leaves the existing file as it was.
        std::filesystem::rename(temp, path, renamed);
        if (!renamed) return true;
    }
    std::filesystem::remove(temp, ec);
    return platform::Fail(error, platform::ErrorCode::System, "ファイルに書き込めません: " + path,
                          renamed.value());
}

// Answers the number of sets added, 0 when there is nothing to load or the user declines, and -1
// with error set when the file has no SET_NUM.
int ImportReserveSets(CReserveList& list, const std::string& path, Prompter& prompter,
                      platform::Error* error) {
    const platform::ProfileReader file(path);
    const std::vector<std::string> common = file.Keys("COMMON");
    // Looks for the key itself, because GetInt with its default of 0 could not tell a missing
    // SET_NUM from a count of 0.
    if (std::find_if(common.begin(), common.end(), [](const std::string& key) {
            return strcasecmp(key.c_str(), "SET_NUM") == 0;
        }) == common.end()) {
        platform::Fail(error, platform::ErrorCode::Format,
                       FormatText(strings::Load(9300).c_str(), path.c_str()));
        return -1;
    }
    const int declared = file.GetInt("COMMON", "SET_NUM", 0);
    if (declared <= 0) return 0;
    std::vector<std::string> notes;
    std::vector<std::string> sections = NamedSetSections(file, declared, &notes);
    const int free_ids = kReserveMaxSets - list.GetSize();
    if (static_cast<int>(sections.size()) > free_ids) {
        if (prompter.MessageBox(kLimitQuestion,
                                engine::msgbox::kYesNo | engine::msgbox::kIconInformation) !=
            engine::msgbox::kIdYes) {
            return 0;
        }
        // Cuts from the end, so the lowest section numbers are kept; max guards against a negative
        // size.
        sections.resize(std::max(free_ids, 0));
    }
    const int added = ImportSections(list, file, sections, prompter, &notes);
    if (!notes.empty())
        prompter.MessageBox(JoinLines(notes), engine::msgbox::kOk | engine::msgbox::kIconWarning);
    return added;
}

}  // namespace reserve

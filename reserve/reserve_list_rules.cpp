#include "reserve/reserve_list_rules.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <memory>

#include "engine/download_log.h"
#include "settings/run_state.h"

using settings::AppRunState;

namespace reserve {

namespace {

constexpr char kNameInUse[] = "すでに使われている予約セット名です";
constexpr char kChangedElsewhere[] = "他のプロセスにより予約リストが更新されました\n再ロードし";
constexpr char kChangesLost[] = "\n※ただし再ロードすると現時点までの変更は破棄されます";

// Where a byte that begins no well-formed UTF-8 character is put: above the Unicode range,
// so that it folds to nothing else and matches only itself.
constexpr char32_t kStrayByte = 0x110000;

// The character at `at` of UTF-8 text; `at` moves past it.
char32_t NextChar(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(at + i < text.size() ? text[at + i] : 0);
        if ((next & 0xC0) != 0x80) {
            length = 0;
            break;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (length == 0) {
        ++at;
        return kStrayByte + lead;
    }
    at += length;
    return c;
}

// The lower case of a character's upper case, so that the variants of a letter (ſ, ς, the
// Kelvin sign) meet its plain forms as they do in the list view's search. The tables are
// the C.UTF-8 locale's, whatever locale the program runs in.
char32_t Folded(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (!utf8 || c >= kStrayByte) return c;
    return towlower_l(towupper_l(c, utf8), utf8);
}

bool SameName(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (Folded(NextChar(a, i)) != Folded(NextChar(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

bool InRunQueue(const AppRunState& state, std::string_view name) {
    return !SetStateText(state, name).empty();
}

}  // namespace

std::string SetStateText(const AppRunState& state, std::string_view name) {
    for (const std::string& queued : state.PendingReserveSets) {
        if (state.Downloading && name == state.CurrentReserveSet) return "実行中";
        if (name == queued) return "予約済";
    }
    return "";
}

std::vector<SetRow> SetRows(const CReserveList& list, const AppRunState& state,
                            const std::vector<std::string>& marked) {
    std::vector<SetRow> rows;
    for (int i = 0; i < list.GetSize(); ++i) {
        const CReserveSet& set = list[i];
        rows.push_back({set.identifier, set.name,
                        engine::dllog::FormatLocalTime("%Y/%m/%d %H:%M:%S", set.date),
                        SetStateText(state, set.name),
                        std::find(marked.begin(), marked.end(), set.name) != marked.end()});
    }
    return rows;
}

std::string ContentsTitle(const CReserveSet* set) {
    return set ? "[" + set->name + "]の内容" : "予約セットの内容";
}

bool RunAndMoveEnabled(bool editing, const AppRunState& state) {
    return !editing && !state.Downloading;
}

int FindShownName(const CReserveList& list, std::string_view name) {
    for (int i = 0; i < list.GetSize(); ++i) {
        if (SameName(list[i].name, name)) return i;
    }
    return -1;
}

std::string DefaultSetName(const CReserveList& list) {
    for (int n = 0;; ++n) {
        std::string name = FormatText("予約セット%02d", n);
        if (FindShownName(list, name) < 0) return name;
    }
}

std::string NameRequiredRefusal(std::string_view name) {
    return name.empty() ? "予約セット名は必要です" : "";
}

std::string NewSetNameRefusal(const CReserveList& list, std::string_view name) {
    if (name.empty()) return NameRequiredRefusal(name);
    return FindShownName(list, name) >= 0 ? kNameInUse : "";
}

std::string RenameSet(CReserveList& list, CReserveSet& set, const std::string& text) {
    if (FindShownName(list, text) >= 0) return kNameInUse;
    if (text != set.name) {
        set.name = text;
        list.modified = 1;
    }
    return "";
}

std::string SetLimitRefusal(char free_id) {
    if (free_id != 0) return "";
    return FormatText("予約セット数の上限(%dセット)に達しているので\n新たに追加できません",
                      kReserveMaxSets);
}

std::string AddCurrentRefusal(const AppRunState& state) {
    return state.Downloading ? "実行中のデータは追加できません" : "";
}

std::string DeleteRefusal(const AppRunState& state, std::string_view name) {
    return InRunQueue(state, name)
               ? "実行予約に入っている予約セットは削除できません\nこの予約セットは削除されません"
               : "";
}

std::string EditRefusal(const AppRunState& state, std::string_view name) {
    return InRunQueue(state, name) ? "実行予約に入っている予約セットは編集できません" : "";
}

std::string RunRefusal(const AppRunState& state) {
    return state.Downloading ? "既にダウンロード実行中です" : "";
}

std::string ReplaceQueueQuestion(const AppRunState& state) {
    return state.PendingReserveSets.empty()
               ? ""
               : "すでに設定されている実行予約を置き換えます\nよろしいですか";
}

std::string MarkedRefusal(const std::vector<std::string>& marked) {
    return marked.empty() ? "予約セットが選択されていません" : "";
}

void AddSet(CReserveList& list, char id, std::string name, std::string comment, std::string folder,
            const engine::CUrlInfoArray& urls) {
    auto set = std::make_unique<CReserveSet>();
    set->identifier = id;
    set->name = std::move(name);
    set->comment = std::move(comment);
    set->folder = std::move(folder);
    set->urls.CopyFrom(urls);
    list.Add(std::move(set), true);
    list.modified = 1;
}

void ReplaceByCurrent(CReserveList& list, CReserveSet& set, const CReserveSet& current) {
    set.comment = current.comment;
    set.folder = current.folder;
    set.urls.CopyFrom(current.urls);
    set.date = ReserveNow();
    list.modified = 1;
}

void UpdateSet(CReserveList& list, CReserveSet& set, const CReserveSet& working) {
    const int32_t date = set.date;
    set.CopyFrom(working);
    set.date = date;
    list.modified = 1;
}

std::string DeleteSet(CReserveList& list, const AppRunState& state, char id) {
    const int index = list.FindById(id);
    if (index < 0) return "";  // another copy deleted it meanwhile
    std::string refusal = DeleteRefusal(state, list[index].name);
    if (refusal.empty()) {
        list.RemoveAt(index);
        list.modified = 1;
    }
    return refusal;
}

bool MoveSet(CReserveList& list, int index, int step) {
    const int to = index + step;
    if (index < 0 || to < 0 || index >= list.GetSize() || to >= list.GetSize()) return false;
    if (!list.Swap(list[index].identifier, list[to].identifier)) return false;
    list.modified = 1;
    return true;
}

std::string BrowseStartFolder(const std::string& folder) {
    return folder.empty() ? "/" : folder;
}

std::string ReloadQuestion(bool unsaved) {
    return std::string(kChangedElsewhere) + "ますか" + (unsaved ? kChangesLost : "");
}

RunEndReaction ReactToRunEnd(bool changed, bool unsaved) {
    using Step = RunEndReaction::Step;
    if (!changed) return {Step::Refresh, ""};
    if (!unsaved) return {Step::TellAndReload, std::string(kChangedElsewhere) + "ます"};
    return {Step::AskToReload, ReloadQuestion(true)};
}

}  // namespace reserve

#include "reserve/reserve_list.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>

#include "engine/prompter.h"
#include "platform/protect.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using engine::CUrlInfo;
using engine::Prompter;
using settings::AppSectionKey;

namespace reserve {

namespace {

constexpr platform::Hive kHive = platform::Hive::CurrentUser;
constexpr char kNoList[] = "none";  // "RSList" absent: no list in the current layout

constexpr char kConvertMessage[] =
    "現ﾊﾞｰｼﾞｮﾝのRakudaは予約ｾｯﾄをﾚｼﾞｽﾄﾘに保存するようになっていますが\n"
    "旧ﾊﾞｰｼﾞｮﾝ用の予約ﾌｧｲﾙが見つかりました\nｺﾝﾊﾞｰﾄします";

const CReserveSet* FindIn(const std::vector<std::unique_ptr<CReserveSet>>& sets, char id) {
    for (const auto& set : sets) {
        if (set->identifier == id) return set.get();
    }
    return nullptr;
}

// The characters of `order` that `other` holds too, in the order of `order`.
std::string Common(const std::string& order, const std::string& other) {
    std::string common;
    for (char c : order) {
        if (other.find(c) != std::string::npos) common += c;
    }
    return common;
}

bool InAlphabet(char c) {
    return c != 0 && kReserveIdAlphabet.find(c) != std::string_view::npos;
}

// Takes the store's lock unless the list is already inside a ReserveListEdit.
class LockUnlessHeld {
public:
    explicit LockUnlessHeld(platform::NamedLock* held) {
        if (held) return;
        own_.emplace(kReserveLockName);
        // A lock that cannot be had (no lock file) costs only the guard against other copies.
        (void)own_->Lock();
    }
    ~LockUnlessHeld() {
        if (own_) own_->Unlock();
    }

private:
    std::optional<platform::NamedLock> own_;
};

}  // namespace

std::string ReserveListKey() {
    return AppSectionKey("ReserveList");
}

std::string ReserveSetKey(char id) {
    const bool upper = id >= 'A' && id <= 'Z';
    return ReserveListKey() + (upper ? "\\_" : "\\") + std::string(1, id);
}

CReserveList::CReserveList() = default;
CReserveList::~CReserveList() = default;

int CReserveList::FindByName(std::string_view name) const {
    for (size_t i = 0; i < sets_.size(); ++i) {
        if (sets_[i]->name == name) return static_cast<int>(i);
    }
    return -1;
}

int CReserveList::FindById(char id) const {
    for (size_t i = 0; i < sets_.size(); ++i) {
        if (sets_[i]->identifier == id) return static_cast<int>(i);
    }
    return -1;
}

CReserveSet* CReserveList::GetById(char id) {
    const int index = FindById(id);
    return index < 0 ? nullptr : sets_[index].get();
}

char CReserveList::NextFreeId() const {
    for (char c : kReserveIdAlphabet) {
        if (display_order_.find(c) == std::string::npos) return c;
    }
    return 0;
}

int CReserveList::Add(std::unique_ptr<CReserveSet> set, bool append_id) {
    if (append_id) display_order_ += set->identifier;
    sets_.push_back(std::move(set));
    return GetSize() - 1;
}

void CReserveList::RemoveAt(int index) {
    if (index < 0 || index >= GetSize()) return;
    const size_t at = display_order_.find(sets_[index]->identifier);
    if (at != std::string::npos) display_order_.erase(at, 1);
    sets_.erase(sets_.begin() + index);
}

bool CReserveList::Swap(char first, char second) {
    const size_t a = display_order_.find(first);
    const size_t b = display_order_.find(second);
    if (a == std::string::npos || b == std::string::npos) return false;
    const int i = FindById(first), j = FindById(second);
    if (i >= 0 && j >= 0) std::swap(sets_[i], sets_[j]);
    std::swap(display_order_[a], display_order_[b]);
    return true;
}

void CReserveList::RemoveAll() {
    sets_.clear();
    display_order_.clear();
}

bool CReserveList::Load(platform::Registry& store, std::string* reserve_file, Prompter* prompter) {
    if (converted_ == 0 && reserve_file && *reserve_file != kReserveFileRegistry) {
        return Convert(store, reserve_file, prompter);
    }
    LockUnlessHeld lock(held_lock_);
    if (!LoadStore(store)) {
        if (prompter) prompter->MessageBox(kReserveAllocFailed, engine::msgbox::kOk);
        return false;
    }
    if (prompter && !load_notes_.empty()) {
        prompter->MessageBox(JoinLines(load_notes_),
                             engine::msgbox::kOk | engine::msgbox::kIconWarning);
    }
    return true;
}

bool CReserveList::LoadStore(platform::Registry& store) {
    modified = 0;
    RemoveAll();
    load_notes_.clear();
    const std::string key = ReserveListKey();
    last_update_ = store.GetInt(kHive, key, "LAST UPDATE", 0);
    const int32_t load_time = ReserveNow();
    const std::string order = store.GetString(kHive, key, "RSList", kNoList);
    const bool old_layout = order == kNoList;
    std::vector<std::pair<char, std::string>> sections;  // identifier, section
    if (old_layout) {
        for (int n : OldLayoutSections(store)) {
            const char id = kReserveIdAlphabet[sections.size()];
            sections.emplace_back(id, key + "\\" + FormatNumbered("%02d", n));
            if (sections.size() == kReserveIdAlphabet.size()) break;  // all a list can hold
        }
    } else {
        std::string seen;
        for (char id : order) {
            // A hand-edited order may repeat a character or hold one outside the alphabet;
            // such a character names no set of its own, and its section is left as it is.
            if (!InAlphabet(id) || seen.find(id) != std::string::npos) continue;
            seen += id;
            sections.emplace_back(id, ReserveSetKey(id));
        }
    }
    for (const auto& [id, section] : sections) {
        std::unique_ptr<CReserveSet> set(new (std::nothrow) CReserveSet);
        if (!set) return false;
        set->identifier = id;
        ReadSet(store, *set, section, old_layout, load_time);
        Add(std::move(set), true);
    }
    TakeSnapshot();
    return true;
}

// The numbers of the old layout's sections "%02d" below "SETS", in order: those the store
// holds, so that a count larger than the store holds invents no sets.
std::vector<int> CReserveList::OldLayoutSections(const platform::Registry& store) {
    const std::string key = ReserveListKey();
    const int32_t declared = store.GetInt(kHive, key, "SETS", 0);
    std::vector<int> numbers;
    for (const std::string& sub : store.SubKeys(kHive, key)) {
        const int n = NumberedName(sub, 2);
        if (n >= 0 && n < declared) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    if (static_cast<int32_t>(numbers.size()) < declared) {
        load_notes_.push_back(FormatText(strings::Load(kSetsBeyondHeldText).c_str(), declared,
                                         static_cast<int>(numbers.size())));
    }
    return numbers;
}

void CReserveList::TakeSnapshot() {
    snapshot_.clear();
    if (!merge_base_) return;
    for (const auto& set : sets_) {
        auto copy = std::make_unique<CReserveSet>();
        copy->CopyFrom(*set);
        snapshot_.push_back(std::move(copy));
    }
    snapshot_order_ = display_order_;
}

void CReserveList::ReadSet(const platform::Registry& store, CReserveSet& set,
                           const std::string& section, bool old_layout, int32_t default_date) {
    set.name = store.GetString(kHive, section, "NAME", "");
    set.date = store.GetInt(kHive, section, "DATE", default_date);
    set.comment = store.GetString(kHive, section, "COMMENT", "");
    set.folder = store.GetString(kHive, section, "FOLDER", "");
    const int declared = store.GetInt(kHive, section, "FILES", 0);
    // The entries come from one read of the section's values, each parsed as it passes: a
    // query per entry made a set of a million URLs load for most of a minute, and a copy
    // of every value first cost more memory than the set itself. Entry names are digits
    // only, which letter case cannot fold into: the number of a name finds the value the
    // store's own lookup would.
    std::vector<std::unique_ptr<CUrlInfo>> parsed;  // by entry number; empty where none
    int files = 0;                                  // up to the last entry the section holds
    int unallocated = declared;                     // the first entry that found no memory
    store.VisitValues(kHive, section, [&](const platform::RegValueView& value) {
        const int n = NumberedName(value.name, 3);
        if (n < 0 || n >= declared) return;
        files = std::max(files, n + 1);
        if (value.kind != platform::RegValue::Kind::String || n >= unallocated) return;
        if (parsed.size() <= static_cast<size_t>(n)) parsed.resize(static_cast<size_t>(n) + 1);
        parsed[n].reset(new (std::nothrow) CUrlInfo(old_layout ? ParseOldEntry(value.text)
                                                               : ParseEntry(value.text)));
        if (!parsed[n]) unallocated = n;
    });
    if (files < declared) load_notes_.push_back(EntriesBeyondHeldNote(set.name, declared, files));
    const CUrlInfo missing = old_layout ? ParseOldEntry("0;") : ParseEntry("0;;");
    for (int n = 0; n < files && n < unallocated; ++n) {
        const bool held = static_cast<size_t>(n) < parsed.size() && parsed[n];
        if (held) {
            set.urls.Add(std::move(parsed[n]));
        } else if (set.urls.AddNew(missing.check, missing.url, missing.note) < 0) {
            break;
        }
    }
    set.user_name = store.GetString(kHive, section, "USERNAME", "");
    set.password = platform::UnprotectString(store.GetString(kHive, section, "PASSWORD", ""));
}

bool CReserveList::Save(platform::Registry& store) {
    LockUnlessHeld lock(held_lock_);
    return WriteStore(store);
}

bool CReserveList::WriteStore(platform::Registry& store) {
    const std::string key = ReserveListKey();
    platform::Registry::Transaction transaction(store);
    // Strictly later than the stored time, so that a save by another copy within the same
    // second still shows in IsChangedElsewhere.
    const int32_t stored_update = store.GetInt(kHive, key, "LAST UPDATE", 0);
    const int32_t update = std::max(ReserveNow(), stored_update + 1);
    const int32_t old_count = store.GetInt(kHive, key, "SETS", 0);
    const std::string old_order = store.GetString(kHive, key, "RSList", kNoList);
    platform::Error failure;
    bool ok = true;
    if (old_order == kNoList) {
        for (const std::string& sub : store.SubKeys(kHive, key)) {
            const int n = NumberedName(sub, 2);
            if (n >= 0 && n < old_count)
                ok = ok && store.DeleteKey(kHive, key + "\\" + sub, &failure);
        }
        (void)store.DeleteValue(kHive, key, "SETS");  // a store never of the old layout has none
    }
    ok = ok && store.SetInt(kHive, key, "LAST UPDATE", update, &failure) &&
         store.SetString(kHive, key, "RSList", display_order_, &failure);
    for (char id : display_order_) {
        const CReserveSet* set = GetById(id);
        if (!ok || !set) continue;
        const std::string section = ReserveSetKey(id);
        const int32_t old_files = store.GetInt(kHive, section, "FILES", 0);
        std::string password;
        if (!ProtectedPassword(*set, &password, &error_)) return false;
        ok = store.SetString(kHive, section, "NAME", set->name, &failure) &&
             store.SetInt(kHive, section, "DATE", set->date, &failure) &&
             store.SetString(kHive, section, "COMMENT", set->comment, &failure) &&
             store.SetString(kHive, section, "FOLDER", set->folder, &failure) &&
             store.SetInt(kHive, section, "FILES", set->urls.GetSize(), &failure) &&
             store.SetString(kHive, section, "USERNAME", set->user_name, &failure) &&
             store.SetString(kHive, section, "PASSWORD", password, &failure);
        for (int n = 0; ok && n < set->urls.GetSize(); ++n) {
            ok = store.SetString(kHive, section, FormatNumbered("%03d", n),
                                 FormatEntry(set->urls[n]), &failure);
        }
        // Only a set that lost entries has values to drop; a run's ticks keep the count, and
        // its million values need not be read back.
        if (ok && old_files > set->urls.GetSize()) {
            std::vector<std::string> dropped;
            store.VisitValues(kHive, section, [&](const platform::RegValueView& value) {
                const int n = NumberedName(value.name, 3);
                if (n >= set->urls.GetSize() && n < old_files) dropped.emplace_back(value.name);
            });
            for (const std::string& name : dropped) {
                ok = ok && store.DeleteValue(kHive, section, name, &failure);
            }
        }
    }
    if (old_order != kNoList) {
        for (char id : old_order) {
            // A hand-edited order may name a set that has no key, or name it twice.
            if (InAlphabet(id) && display_order_.find(id) == std::string::npos &&
                store.KeyExists(kHive, ReserveSetKey(id))) {
                ok = ok && store.DeleteKey(kHive, ReserveSetKey(id), &failure);
            }
        }
    }
    if (!ok || !transaction.Commit(&failure)) {
        return platform::Fail(&error_, platform::ErrorCode::Store,
                              "予約リストを保存できません: " + failure.detail, failure.system);
    }
    last_update_ = update;
    modified = 0;
    TakeSnapshot();
    return true;
}

bool CReserveList::SaveMerged(platform::Registry& store) {
    LockUnlessHeld lock(held_lock_);
    if (!IsChangedElsewhere(store)) return WriteStore(store);
    CReserveList merged;
    if (!merged.LoadStore(store))
        return platform::Fail(&error_, platform::ErrorCode::System, kReserveAllocFailed, ENOMEM);
    if (!MergeInto(merged)) {
        return platform::Fail(&error_, platform::ErrorCode::Store,
                              "予約セット数の上限(" + std::to_string(kReserveMaxSets) +
                                  "セット)に達しているので\n新たに追加できません");
    }
    sets_ = std::move(merged.sets_);
    display_order_ = std::move(merged.display_order_);
    return WriteStore(store);
}

// `theirs` is the store as another copy left it; this list is ours, the snapshot what both
// started from. Identifiers tell the sets apart.
bool CReserveList::MergeInto(CReserveList& theirs) const {
    const bool they_reordered = Common(theirs.display_order_, snapshot_order_) !=
                                Common(snapshot_order_, theirs.display_order_);
    for (const auto& base : snapshot_) {
        const int index = theirs.FindById(base->identifier);
        if (!FindIn(sets_, base->identifier) && index >= 0 && theirs[index].SameContent(*base)) {
            theirs.RemoveAt(index);  // deleted here, untouched there
        }
    }
    // Each of our sets keeps its identifier where it can; those whose identifier another
    // set took there get a free one once all the others are placed.
    std::vector<char> placed(sets_.size(), 0);
    std::vector<size_t> homeless;
    auto add_copy = [&theirs](const CReserveSet& ours, char id) {
        auto copy = std::make_unique<CReserveSet>();
        copy->CopyFrom(ours);
        copy->identifier = id;
        theirs.Add(std::move(copy), true);
    };
    for (size_t i = 0; i < sets_.size(); ++i) {
        const CReserveSet& ours = *sets_[i];
        const CReserveSet* base = FindIn(snapshot_, ours.identifier);
        CReserveSet* target = theirs.GetById(ours.identifier);
        if (base && ours.SameContent(*base)) {
            if (target) placed[i] = ours.identifier;  // theirs stands, changed or not
        } else if (base && target) {
            target->CopyFrom(ours);  // changed here; where both changed it, ours wins
            placed[i] = ours.identifier;
        } else if (!target) {
            add_copy(ours, ours.identifier);  // new here, or changed here and deleted there
            placed[i] = ours.identifier;
        } else {
            homeless.push_back(i);
        }
    }
    for (size_t i : homeless) {
        const char id = theirs.NextFreeId();
        if (id == 0) return false;
        add_copy(*sets_[i], id);
        placed[i] = id;
    }
    std::string our_order;
    for (char id : placed) {
        if (id != 0) our_order += id;
    }
    if (they_reordered) return true;
    // Nobody else moved a set: the order is ours. A set we deleted but they changed goes
    // back behind the set it followed there; their new sets go to the end.
    std::string their_new;
    char previous = 0;
    for (char id : theirs.display_order_) {
        if (our_order.find(id) == std::string::npos) {
            if (snapshot_order_.find(id) == std::string::npos) {
                their_new += id;
            } else {
                const size_t at = previous ? our_order.find(previous) : std::string::npos;
                our_order.insert(at == std::string::npos ? 0 : at + 1, 1, id);
            }
        }
        if (their_new.find(id) == std::string::npos) previous = id;
    }
    our_order += their_new;
    std::vector<std::unique_ptr<CReserveSet>> ordered;
    for (char id : our_order) {
        const int index = theirs.FindById(id);
        ordered.push_back(std::move(theirs.sets_[index]));
        theirs.sets_.erase(theirs.sets_.begin() + index);
    }
    theirs.sets_ = std::move(ordered);
    theirs.display_order_ = our_order;
    return true;
}

bool CReserveList::IsChangedElsewhere(const platform::Registry& store) const {
    return store.GetInt(kHive, ReserveListKey(), "LAST UPDATE", 0) != last_update_;
}

bool CReserveList::Convert(platform::Registry& store, std::string* reserve_file,
                           Prompter* prompter) {
    if (prompter)
        prompter->MessageBox(kConvertMessage,
                             engine::msgbox::kOk | engine::msgbox::kIconInformation);
    converted_ = 1;
    const std::string path = *reserve_file;
    CReserveList old_sets;
    const bool read = old_sets.ReadOldFile(path, prompter);
    // The sets already in the store stay; those of the old file follow them, as far as free
    // identifiers allow. The file goes only when every one of its sets found a place.
    LockUnlessHeld lock(held_lock_);
    if (!LoadStore(store)) {
        if (prompter) prompter->MessageBox(kReserveAllocFailed, engine::msgbox::kOk);
        return false;
    }
    bool all_placed = true;
    for (auto& set : old_sets.sets_) {
        set->identifier = NextFreeId();
        if (set->identifier == 0) {
            all_placed = false;
            break;
        }
        Add(std::move(set), true);
    }
    *reserve_file = kReserveFileRegistry;
    // Only this value, so the switch holds even in automatic mode, where the settings as a
    // whole are not saved (the file would otherwise be converted again at every start).
    // Not checked: a store that refuses this value refuses the save below, which reports it.
    (void)store.SetString(kHive, AppSectionKey("Settings"), "ReserveFile", kReserveFileRegistry);
    if (!WriteStore(store)) return false;
    if (read && all_placed) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return true;
}

ReserveListEdit::ReserveListEdit(CReserveList& list)
    : list_(list), lock_(std::make_unique<platform::NamedLock>(kReserveLockName)) {
    (void)lock_->Lock();  // as in LockUnlessHeld
    list_.held_lock_ = lock_.get();
}

ReserveListEdit::~ReserveListEdit() {
    list_.held_lock_ = nullptr;
    lock_->Unlock();
}

}  // namespace reserve

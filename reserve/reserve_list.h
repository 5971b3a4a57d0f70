#pragma once
// The reserve list: up to 62 sets, each named by one character of the identifier alphabet,
// kept in the registry store under the application key, section "ReserveList".
//
// No list lives between uses: every user makes a CReserveList, loads it, works on it, saves
// it when it changed something, and drops it. Load and Save each take the cross-process
// lock "Rakuda_ReserveList"; a command that loads, changes and saves holds the lock across
// the three with a ReserveListEdit, so that two copies of the program never lose each
// other's sets. Runs on the UI thread (or the CLI's main thread); never shared by threads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "reserve/reserve_set.h"

namespace engine {
class Prompter;
}
namespace platform {
class NamedLock;
class Registry;
}  // namespace platform

namespace reserve {

inline constexpr std::string_view kReserveIdAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr int kReserveMaxSets = static_cast<int>(kReserveIdAlphabet.size());
inline constexpr char kReserveLockName[] = "Rakuda_ReserveList";
// The "ReserveFile" setting that names the registry store rather than an old reserve file.
inline constexpr char kReserveFileRegistry[] = "Registry";

inline constexpr char kReserveAllocFailed[] =
    "予約セット用のメモリが確保できません\n作業を中断します";

class CReserveList {
public:
    CReserveList();
    // A list loaded, changed and saved at once, never through SaveMerged: it keeps no copy
    // of the sets as loaded, which for a set of a million URLs is a copy too many.
    struct NoMergeBase {};
    explicit CReserveList(NoMergeBase) : merge_base_(false) {}
    ~CReserveList();
    CReserveList(const CReserveList&) = delete;
    CReserveList& operator=(const CReserveList&) = delete;

    // Fills the list from the store. reserve_file is the "ReserveFile" setting or null: a
    // value other than "Registry" names an old reserve file, whose sets are then added to
    // those of the store, and the setting is switched to "Registry" (in *reserve_file and
    // in the store). The prompter (may be null) shows the conversion and failure messages.
    // false when a set cannot be allocated or the conversion cannot be saved.
    [[nodiscard]] bool Load(platform::Registry& store, std::string* reserve_file = nullptr,
                            engine::Prompter* prompter = nullptr);
    // Writes the whole list in one transaction; false (with LastError) when the store
    // refuses it (kStore) or a password cannot be protected (kSystem) — the store then keeps
    // what it had.
    [[nodiscard]] bool Save(platform::Registry& store);
    // For a list edited over a long time without the lock (the reserve list dialog): loads
    // the store again under the lock and keeps what another copy saved since this list was
    // loaded or saved — its new sets, and its edits and deletions of sets this list left as
    // they were; where both changed a set, this list's version wins. The list then holds
    // what was saved. false as Save, or when a set cannot be allocated (kSystem) or the sets
    // of both would exceed the limit (kStore; the list and the store then stay as they were).
    [[nodiscard]] bool SaveMerged(platform::Registry& store);
    // Another list object has saved since this one loaded or saved. Takes no lock.
    bool IsChangedElsewhere(const platform::Registry& store) const;

    int FindByName(std::string_view name) const;
    int FindById(char id) const;
    CReserveSet* GetById(char id);
    // The first free character of the alphabet, 0 when all 62 are in use.
    char NextFreeId() const;
    // Appends the set; with append_id its identifier is appended to the display order.
    int Add(std::unique_ptr<CReserveSet> set, bool append_id);
    void RemoveAt(int index);
    bool Swap(char first, char second);
    void RemoveAll();
    // Reads a reserve file of the oldest layout into the (emptied) list; false when the
    // file cannot be opened or read (message through the prompter, may be null).
    [[nodiscard]] bool ReadOldFile(const std::string& path, engine::Prompter* prompter = nullptr);

    int GetSize() const { return static_cast<int>(sets_.size()); }
    CReserveSet& operator[](int i) { return *sets_[i]; }
    const CReserveSet& operator[](int i) const { return *sets_[i]; }
    const std::string& display_order() const { return display_order_; }
    int32_t last_update() const { return last_update_; }
    const platform::Error& LastError() const { return error_; }

    int modified = 0;  // set by the callers after a change; cleared by Load and Save

private:
    friend class ReserveListEdit;
    bool LoadStore(platform::Registry& store);
    bool Convert(platform::Registry& store, std::string* reserve_file, engine::Prompter* prompter);
    std::vector<int> OldLayoutSections(const platform::Registry& store);
    void ReadSet(const platform::Registry& store, CReserveSet& set, const std::string& section,
                 bool old_layout, int32_t default_date);
    bool WriteStore(platform::Registry& store);
    void TakeSnapshot();
    // false when a set of ours finds no free identifier there.
    bool MergeInto(CReserveList& theirs) const;

    std::vector<std::unique_ptr<CReserveSet>> sets_;
    int32_t last_update_ = 0;
    std::string display_order_;
    // The sets as the store held them at the last Load or Save, for SaveMerged.
    std::vector<std::unique_ptr<CReserveSet>> snapshot_;
    std::string snapshot_order_;
    bool merge_base_ = true;  // whether snapshot_ is kept
    int converted_ = 0;
    platform::NamedLock* held_lock_ = nullptr;  // owned by the ReserveListEdit holding it
    platform::Error error_;
    // What the last load found the store to declare beyond what it holds; Load shows it.
    std::vector<std::string> load_notes_;
};

// Holds the store's lock for the life of the object: Load and Save of the list run inside
// it without taking it again, so no other copy can save between this load and this save.
class ReserveListEdit {
public:
    explicit ReserveListEdit(CReserveList& list);
    ~ReserveListEdit();
    ReserveListEdit(const ReserveListEdit&) = delete;
    ReserveListEdit& operator=(const ReserveListEdit&) = delete;

private:
    CReserveList& list_;
    std::unique_ptr<platform::NamedLock> lock_;
};

// The registry key of the list and of one set's section (a..z and digits as themselves;
// an upper-case identifier gets "_" before it, as key names match without regard to case).
std::string ReserveListKey();
std::string ReserveSetKey(char id);

}  // namespace reserve

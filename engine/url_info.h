#pragma once
// The URL list that every list builder fills and every reserve set stores.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// One list entry: tick, URL, note.
class CUrlInfo {
public:
    CUrlInfo() = default;
    CUrlInfo(int tick, std::string text, std::string remark)
        : check(tick), url(std::move(text)), note(std::move(remark)) {}
    CUrlInfo(const CUrlInfo&) = default;
    CUrlInfo& operator=(const CUrlInfo&) = default;

    int check = 1;  // 1 ticked, 0 not
    std::string url;
    std::string note;
};

// An owning, ordered list of entries; order is display and download order. Entries are
// never shared: every copy between arrays makes new entries.
class CUrlInfoArray {
public:
    CUrlInfoArray() = default;
    CUrlInfoArray(const CUrlInfoArray&) = delete;
    CUrlInfoArray& operator=(const CUrlInfoArray&) = delete;

    // Takes ownership of an entry the caller allocated; answers its index.
    int Add(std::unique_ptr<CUrlInfo> entry);
    // Answers the new entry's index, -1 when it cannot be allocated.
    int AddNew(int check, std::string url, std::string note);
    // Replaces the contents by copies of other's entries; stops silently when an entry
    // cannot be allocated.
    void CopyFrom(const CUrlInfoArray& other);
    // Index of the first entry whose URL equals url byte for byte; -1 when none.
    int FindUrl(const std::string& url) const;
    // Appends copies of other's entries whose URLs are not present yet (checked one by
    // one, so duplicates inside other are added once). Answers the size before the merge,
    // -1 when a copy cannot be allocated (what was appended before stays).
    int MergeFrom(const CUrlInfoArray& other);
    void RemoveAll() { entries_.clear(); }

    int GetSize() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    CUrlInfo& operator[](size_t i) { return *entries_[i]; }
    const CUrlInfo& operator[](size_t i) const { return *entries_[i]; }
    void RemoveAt(size_t i) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i)); }

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<std::unique_ptr<CUrlInfo>> entries_;
};

}  // namespace engine

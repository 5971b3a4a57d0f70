#include "engine/url_info.h"

#include <new>
#include <string>
#include <unordered_set>

namespace engine {

int CUrlInfoArray::Add(std::unique_ptr<CUrlInfo> entry) {
    entries_.push_back(std::move(entry));
    return GetSize() - 1;
}

int CUrlInfoArray::AddNew(int check, std::string url, std::string note) {
    std::unique_ptr<CUrlInfo> entry(new (std::nothrow)
                                        CUrlInfo(check, std::move(url), std::move(note)));
    if (!entry) return -1;
    return Add(std::move(entry));
}

void CUrlInfoArray::CopyFrom(const CUrlInfoArray& other) {
    if (&other == this) return;
    RemoveAll();
    for (const auto& e : other.entries_) {
        if (AddNew(e->check, e->url, e->note) < 0) return;
    }
}

int CUrlInfoArray::FindUrl(const std::string& url) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->url == url) return static_cast<int>(i);
    }
    return -1;
}

int CUrlInfoArray::MergeFrom(const CUrlInfoArray& other) {
    const int before = GetSize();
    // Lists of a hundred thousand links are merged: a scan of the list per entry would take
    // minutes. The set holds copies, since appending may move nothing but other may be this.
    std::unordered_set<std::string> present;
    present.reserve(entries_.size() + other.entries_.size());
    for (const auto& e : entries_) present.insert(e->url);
    const size_t count = other.entries_.size();  // other may be this array
    for (size_t i = 0; i < count; ++i) {
        const CUrlInfo& e = *other.entries_[i];
        if (!present.insert(e.url).second) continue;
        if (AddNew(e.check, e.url, e.note) < 0) return -1;
    }
    return before;
}

}  // namespace engine

#include "engine/url_info.h"

#include <new>

int CUrlInfoArray::Add(std::unique_ptr<CUrlInfo> entry) {
    entries_.push_back(std::move(entry));
    return GetSize() - 1;
}

int CUrlInfoArray::AddNew(int check, const std::string& url, const std::string& note) {
    std::unique_ptr<CUrlInfo> entry(new (std::nothrow) CUrlInfo(check, url, note));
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
    const size_t count = other.entries_.size();  // other may be this array
    for (size_t i = 0; i < count; ++i) {
        const CUrlInfo& e = *other.entries_[i];
        if (FindUrl(e.url) >= 0) continue;
        if (AddNew(e.check, e.url, e.note) < 0) return -1;
    }
    return before;
}

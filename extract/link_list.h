#pragma once
// The lists the link parser fills: found files and pages to follow. The wizard keeps them
// as URL lists of its own (CUrlInfoArray); a caller that only prints what a page holds
// keeps them packed, since a dense page holds hundreds of thousands of links.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/url_info.h"

namespace extract {

class LinkList {
public:
    virtual ~LinkList() = default;

    virtual size_t size() const = 0;
    virtual int check(size_t i) const = 0;
    virtual std::string_view url(size_t i) const = 0;
    virtual std::string_view note(size_t i) const = 0;
    // Appends a ticked entry; answers its index, -1 when it cannot be stored.
    virtual int Add(std::string_view url, std::string_view note) = 0;
    virtual void SetNote(size_t i, std::string_view note) = 0;
    // Drops the entries from index `count` on.
    virtual void Truncate(size_t count) = 0;
};

// The entries of a CUrlInfoArray.
class UrlArrayLinks final : public LinkList {
public:
    explicit UrlArrayLinks(engine::CUrlInfoArray& list) : list_(list) {}

    size_t size() const override { return list_.size(); }
    int check(size_t i) const override { return list_[i].check; }
    std::string_view url(size_t i) const override { return list_[i].url; }
    std::string_view note(size_t i) const override { return list_[i].note; }
    int Add(std::string_view url, std::string_view note) override;
    void SetNote(size_t i, std::string_view note) override;
    void Truncate(size_t count) override;

private:
    engine::CUrlInfoArray& list_;
};

// Every entry ticked, its texts one after another in large blocks that never move, and a
// small record each: no allocation per entry, and no copy when the list grows.
class PackedLinks final : public LinkList {
public:
    size_t size() const override { return records_.size(); }
    int check(size_t) const override { return 1; }
    std::string_view url(size_t i) const override {
        return {records_[i].url, records_[i].url_size};
    }
    std::string_view note(size_t i) const override {
        return {records_[i].note, records_[i].note_size};
    }
    int Add(std::string_view url, std::string_view note) override;
    void SetNote(size_t i, std::string_view note) override;
    void Truncate(size_t count) override;

private:
    struct Record {
        char* url;  // null when the text is empty
        char* note;
        uint32_t url_size, note_size;
    };
    // Copies the text into the blocks, where it stays; false when there is no memory.
    bool Put(std::string_view text, char** at);

    std::deque<Record> records_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t block_used_ = 0, block_size_ = 0;
};

// For each of `count` URLs whether it is the first of its kind, letter case (ASCII) ignored,
// as the wizard shows each URL once: 1 to keep it, 0 when it came before. url_of(i) answers
// the i-th URL (fewer than 2^32 of them); it is asked from several threads at once.
std::vector<uint8_t> FirstOfEachUrl(size_t count,
                                    const std::function<std::string_view(size_t)>& url_of);

}  // namespace extract

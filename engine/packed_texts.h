#pragma once
// An append-only list of texts (a run's job URLs, the ticks a write-back takes), kept one
// after another in large blocks that never move, with a start and a length each: a million
// URLs in little more than their own bytes, where a vector of strings spends a string and a
// heap block on each (about 40 bytes a URL more).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class PackedTexts {
public:
    PackedTexts() = default;
    // The texts move with their blocks; the source is left empty.
    PackedTexts(PackedTexts&& other) noexcept { *this = std::move(other); }
    PackedTexts& operator=(PackedTexts&& other) noexcept;
    PackedTexts(const PackedTexts&) = delete;
    PackedTexts& operator=(const PackedTexts&) = delete;

    void push_back(std::string_view text);
    void reserve(size_t count);
    // Frees the texts' memory too, so a list of a million does not outlive its use.
    void clear();

    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // Stays valid until clear() or destruction, whatever is appended meanwhile.
    std::string_view operator[](size_t i) const { return {starts_[i], sizes_[i]}; }

private:
    static constexpr size_t kBlockSize = size_t{1} << 20;

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;  // where the next text goes in the last block
    size_t free_ = 0;       // bytes left there
    std::vector<const char*> starts_;
    std::vector<uint32_t> sizes_;
};

}  // namespace engine

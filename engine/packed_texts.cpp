/*
 * Copies texts one behind another into heap blocks and notes a start and a length for each, so
 * blocks, starts, sizes and the write position have to change together.
 */
#include "engine/packed_texts.h"

#include <algorithm>
#include <cstring>

namespace engine {

PackedTexts& PackedTexts::operator=(PackedTexts&& other) noexcept {
    if (this == &other) return *this;
    blocks_ = std::move(other.blocks_);
    starts_ = std::move(other.starts_);
    sizes_ = std::move(other.sizes_);
    next_ = other.next_;
    free_ = other.free_;
    other.clear();
    return *this;
}

void PackedTexts::push_back(std::string_view text) {
    // The tail of the old block stays unused: with 10 bytes left, a text of 11 opens a new block.
    if (text.size() > free_) {
        // A text longer than a block gets a block of its own size.
        const size_t size = std::max(kBlockSize, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        next_ = blocks_.back().get();
        free_ = size;
    }
    // An empty text may come before any block exists, and memcpy must not get a null pointer.
    if (!text.empty()) std::memcpy(next_, text.data(), text.size());
    starts_.push_back(next_);
    sizes_.push_back(static_cast<uint32_t>(text.size()));
    next_ += text.size();
    free_ -= text.size();
}

void PackedTexts::reserve(size_t count) {
    starts_.reserve(count);
    sizes_.reserve(count);
}

void PackedTexts::clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    starts_.clear();
    starts_.shrink_to_fit();
    sizes_.clear();
    sizes_.shrink_to_fit();
    next_ = nullptr;
    free_ = 0;
}

}  // namespace engine

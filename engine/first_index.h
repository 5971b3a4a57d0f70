#pragma once
// The first position of each text in a long sequence (a list's URLs), for lookups by text
// without a scan. It keeps a hash and a position per text, eight bytes where a map of the
// texts held a copy of each (over a hundred bytes a URL); a lookup confirms its candidates
// against the sequence itself, so on an unchanged sequence it answers what a scan from the
// start would, byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace engine {

class FirstIndex {
public:
    // Indexes the texts text_at(0) ... text_at(count - 1); text_at may answer a temporary.
    template <class TextAt>
    void Build(size_t count, TextAt text_at) {
        slots_.clear();
        slots_.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            slots_.push_back({HashOf(text_at(i)), static_cast<uint32_t>(i)});
        }
        std::sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.position < b.position;
        });
    }

    // The first indexed position of `text` that holds it still: holds(position) tells
    // whether the sequence holds `text` there now. -1 when none does (the text was not
    // indexed, or the sequence changed since).
    template <class Holds>
    int Find(std::string_view text, Holds holds) const {
        const uint32_t hash = HashOf(text);
        auto at = std::lower_bound(slots_.begin(), slots_.end(), hash,
                                   [](const Slot& slot, uint32_t h) { return slot.hash < h; });
        for (; at != slots_.end() && at->hash == hash; ++at) {
            if (holds(static_cast<size_t>(at->position))) return static_cast<int>(at->position);
        }
        return -1;
    }

private:
    struct Slot {
        uint32_t hash;
        uint32_t position;
    };
    static uint32_t HashOf(std::string_view text) {
        const size_t h = std::hash<std::string_view>{}(text);
        return static_cast<uint32_t>(h ^ (h >> 32));
    }

    std::vector<Slot> slots_;  // by hash, then position
};

}  // namespace engine

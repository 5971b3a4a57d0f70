#include "extract/link_list.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>
#include <numeric>
#include <span>
#include <string>

#include "extract/html_scan.h"
#include "platform/parallel.h"

namespace extract {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;
// URLs a group of FirstOfEachUrl holds, about.
constexpr size_t kGroupSize = 4096;
constexpr uint64_t kOnes = 0x0101010101010101;

// Eight bytes with their ASCII capitals lowered, all at once.
uint64_t LowerEight(uint64_t bytes) {
    const uint64_t low_seven = bytes & (0x7F * kOnes);
    const uint64_t from_a = low_seven + (0x80 - 'A') * kOnes;      // high bit: 'A' or above
    const uint64_t past_z = low_seven + (0x80 - 'Z' - 1) * kOnes;  // high bit: above 'Z'
    const uint64_t capitals = from_a & ~past_z & ~bytes & (0x80 * kOnes);
    return bytes | (capitals >> 2);
}

uint64_t Mix(uint64_t h) {
    h ^= h >> 31;
    h *= 0x7FB5D329728EA185;
    h ^= h >> 27;
    h *= 0x81DADEF4BC2DD44D;
    return h ^ (h >> 33);
}

uint64_t LoadEight(std::string_view text, size_t at) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
}

// A hash of the text as LowerAscii would write it, eight bytes at a time; the last eight
// bytes of a longer text are read as one word, overlapping the one before.
uint64_t CaselessHash(std::string_view text) {
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15;
    const size_t size = text.size();
    uint64_t h = size * kOdd;
    if (size < 8) {
        uint64_t word = 0;
        for (char c : text) word = word << 8 | static_cast<unsigned char>(c);
        return Mix(h ^ LowerEight(word));
    }
    for (size_t at = 0; at + 8 < size; at += 8) h = (h ^ LowerEight(LoadEight(text, at))) * kOdd;
    return Mix(h ^ LowerEight(LoadEight(text, size - 8)));
}

bool CaselessEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ToLowerAscii(x) == ToLowerAscii(y);
           });
}

}  // namespace

int UrlArrayLinks::Add(std::string_view url, std::string_view note) {
    return list_.AddNew(1, std::string(url), std::string(note));
}

void UrlArrayLinks::SetNote(size_t i, std::string_view note) {
    list_[i].note.assign(note);
}

void UrlArrayLinks::Truncate(size_t count) {
    while (list_.size() > count) list_.RemoveAt(list_.size() - 1);
}

int PackedLinks::Add(std::string_view url, std::string_view note) {
    if (records_.size() >= INT_MAX || url.size() > UINT32_MAX || note.size() > UINT32_MAX) {
        return -1;
    }
    Record record{nullptr, nullptr, static_cast<uint32_t>(url.size()),
                  static_cast<uint32_t>(note.size())};
    if (!Put(url, &record.url) || !Put(note, &record.note)) return -1;
    records_.push_back(record);
    return static_cast<int>(records_.size() - 1);
}

void PackedLinks::SetNote(size_t i, std::string_view note) {
    Record& record = records_[i];
    // The old note's bytes are this entry's alone: a note no longer than it takes its place.
    if (note.size() <= record.note_size) {
        std::copy(note.begin(), note.end(), record.note);
    } else if (note.size() > UINT32_MAX || !Put(note, &record.note)) {
        return;  // no memory: the entry keeps its note
    }
    record.note_size = static_cast<uint32_t>(note.size());
}

void PackedLinks::Truncate(size_t count) {
    // The texts of the dropped entries stay in their blocks until the list goes.
    if (count < records_.size()) records_.resize(count);
}

bool PackedLinks::Put(std::string_view text, char** at) {
    if (text.empty()) return true;
    if (text.size() > block_size_ - block_used_) {
        const size_t size = std::max(kBlockSize, text.size());
        // Not zeroed: the memory of a block comes as its texts fill it.
        std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
        if (!block) return false;
        blocks_.push_back(std::move(block));
        block_size_ = size;
        block_used_ = 0;
    }
    *at = blocks_.back().get() + block_used_;
    std::memcpy(*at, text.data(), text.size());
    block_used_ += text.size();
    return true;
}

std::vector<uint8_t> FirstOfEachUrl(size_t count,
                                    const std::function<std::string_view(size_t)>& url_of) {
    std::vector<uint8_t> first(count, 1);
    if (count < 2) return first;
    // One table for all would be far larger than the cache, and every URL would miss it:
    // the URLs are put in groups by their hash, each small enough for a table that stays
    // in the cache, and the groups are done on several cores.
    std::vector<uint64_t> hashes(count);
    const size_t hash_parts = platform::PartCount(count, size_t{1} << 16);
    platform::RunParts(hash_parts, [&](size_t part) {
        for (size_t i = count * part / hash_parts; i < count * (part + 1) / hash_parts; ++i) {
            hashes[i] = CaselessHash(url_of(i));
        }
    });
    const auto group_bits = static_cast<int>(std::bit_width(count / kGroupSize));
    const auto group_of = [&](size_t i) { return group_bits ? hashes[i] >> (64 - group_bits) : 0; };
    std::vector<size_t> group_start((size_t{1} << group_bits) + 1);
    for (size_t i = 0; i < count; ++i) ++group_start[group_of(i) + 1];
    std::partial_sum(group_start.begin(), group_start.end(), group_start.begin());
    // Each group in the order of the URLs, so that the first of a kind is met first, and
    // with the hashes beside the indexes, which the group's table holds.
    struct Member {
        uint64_t hash;
        uint32_t index;
    };
    std::vector<Member> members(count);
    std::vector<size_t> filled(group_start.begin(), group_start.end() - 1);
    for (size_t i = 0; i < count; ++i) {
        members[filled[group_of(i)]++] = {hashes[i], static_cast<uint32_t>(i)};
    }
    std::vector<uint64_t>().swap(hashes);
    const size_t groups = group_start.size() - 1;
    const size_t parts = platform::PartCount(groups, 16);
    platform::RunParts(parts, [&](size_t part) {
        constexpr uint32_t kFree = UINT32_MAX;
        std::vector<uint32_t> table;  // places in the group
        for (size_t g = groups * part / parts; g < groups * (part + 1) / parts; ++g) {
            const std::span<const Member> group(members.data() + group_start[g],
                                                group_start[g + 1] - group_start[g]);
            table.assign(std::bit_ceil(2 * group.size() + 1), kFree);
            const size_t mask = table.size() - 1;
            for (uint32_t place = 0; place < group.size(); ++place) {
                const Member& member = group[place];
                for (size_t slot = member.hash & mask;; slot = (slot + 1) & mask) {
                    if (table[slot] == kFree) {
                        table[slot] = place;
                        break;
                    }
                    const Member& other = group[table[slot]];
                    if (other.hash == member.hash &&
                        CaselessEqual(url_of(other.index), url_of(member.index))) {
                        first[member.index] = 0;
                        break;
                    }
                }
            }
        }
    });
    return first;
}

}  // namespace extract

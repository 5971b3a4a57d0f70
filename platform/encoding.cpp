#include "platform/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/parallel.h"

namespace platform {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && b(1) >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// Converts with iconv; at a byte sequence that does not convert, `on_bad` appends its
// replacement and answers how many input bytes to step over.
// Opening a converter costs far more than converting a short text, and the parser converts
// every link it finds: each thread keeps its converters open for its life.
iconv_t CachedConverter(const char* to, const char* from) {
    struct Entry {
        std::string to, from;
        iconv_t cd;
    };
    struct Cache {
        std::vector<Entry> entries;
        ~Cache() {
            for (const Entry& e : entries) iconv_close(e.cd);
        }
    };
    thread_local Cache cache;
    for (const Entry& e : cache.entries) {
        if (e.to == to && e.from == from) {
            iconv(e.cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return e.cd;
        }
    }
    iconv_t cd = iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1)) cache.entries.push_back({to, from, cd});
    return cd;
}

// ASCII reads the same in UTF-8 and Shift_JIS.
bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

template <typename OnBad>
std::string Convert(const char* to, const char* from, std::string_view in, OnBad on_bad) {
    std::string out;
    iconv_t cd = CachedConverter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buffer[4096];
    while (src_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buffer, dst - buffer);
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        size_t skip = on_bad(std::string_view(src, src_left), &out);
        src += skip;
        src_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// A character of the table in UTF-8.
struct SjisEntry {
    char bytes[4] = {};
    uint8_t size = 0;  // 0: no character
};

// Shift_JIS (CP932) to UTF-8 by table: the parser converts a URL and a note for nearly
// every link of a Japanese page, where iconv's cost per call is most of the work. The
// table is made once, from iconv itself, so both convert alike.
class SjisTable {
public:
    static const SjisTable* Get() {
        static const SjisTable table;
        return table.usable_ ? &table : nullptr;
    }

    // Converts; at a byte that does not begin a character, or a lead byte without its
    // trail, `on_bad` appends what stands for it (the next byte is read again on its own).
    template <typename OnBadByte>
    void Convert(std::string_view in, std::string* out, OnBadByte on_bad) const {
        out->reserve(out->size() + in.size() * 3 / 2);
        for (size_t at = 0; at < in.size();) {
            const auto byte = static_cast<unsigned char>(in[at]);
            // A lead byte's own entry is no character: without a trail that makes one with
            // it, it is a bad byte.
            const SjisEntry* entry = &single_[byte];
            size_t length = 1;
            if (row_[byte] >= 0 && at + 1 < in.size()) {
                const SjisEntry& pair =
                    pairs_[PairIndex(byte, static_cast<unsigned char>(in[at + 1]))];
                if (pair.size) {
                    entry = &pair;
                    length = 2;
                }
            }
            if (entry->size) {
                out->append(entry->bytes, entry->size);
            } else {
                on_bad(out);
            }
            at += length;
        }
    }

private:
    size_t PairIndex(size_t lead, size_t trail) const {
        return static_cast<size_t>(row_[lead]) * 256 + trail;
    }

    SjisTable() {
        iconv_t cd = iconv_open("UTF-8", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        row_.fill(-1);
        int rows = 0;
        for (int byte = 0; byte < 256; ++byte) {
            const char one[1] = {static_cast<char>(byte)};
            if (Fill(cd, {one, 1}, &single_[static_cast<size_t>(byte)]) == EINVAL) {
                row_[static_cast<size_t>(byte)] = static_cast<int16_t>(rows++);
            }
        }
        pairs_.resize(static_cast<size_t>(rows) * 256);
        usable_ = true;
        for (int lead = 0; lead < 256; ++lead) {
            if (row_[static_cast<size_t>(lead)] < 0) continue;
            for (int trail = 0; trail < 256; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                SjisEntry& entry =
                    pairs_[PairIndex(static_cast<size_t>(lead), static_cast<size_t>(trail))];
                // A pair iconv reads otherwise than as one character keeps iconv.
                if (Fill(cd, {pair, 2}, &entry) == E2BIG) usable_ = false;
            }
        }
        iconv_close(cd);
    }

    // The character the bytes make as a whole, else errno's reason (0 when they made one).
    static int Fill(iconv_t cd, std::string_view bytes, SjisEntry* entry) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(bytes.data());
        size_t src_left = bytes.size();
        char out[8];
        char* dst = out;
        size_t dst_left = sizeof out;
        if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return errno;
        const auto size = static_cast<size_t>(dst - out);
        if (src_left != 0 || size == 0 || size > sizeof entry->bytes) return E2BIG;
        std::memcpy(entry->bytes, out, size);
        entry->size = static_cast<uint8_t>(size);
        return 0;
    }

    std::array<SjisEntry, 256> single_{};
    std::array<int16_t, 256> row_{};  // a lead byte's row of pairs_, -1 for other bytes
    std::vector<SjisEntry> pairs_;
    bool usable_ = false;
};

// By table when there is one; on_bad appends what stands for a bad byte, and the byte
// after it is read again as a character of its own.
template <typename OnBadByte>
std::string ConvertSjis(std::string_view sjis, OnBadByte on_bad) {
    std::string out;
    if (const SjisTable* table = SjisTable::Get()) {
        table->Convert(sjis, &out, on_bad);
        return out;
    }
    return Convert("UTF-8", "CP932", sjis, [&](std::string_view, std::string* text) {
        on_bad(text);
        return size_t{1};
    });
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
    if (IsAscii(sjis)) return std::string(sjis);
    return ConvertSjis(sjis, [](std::string* out) { out->append(kReplacementUtf8); });
}

bool StrictSjisToUtf8(std::string_view sjis, std::string* utf8) {
    bool clean = true;
    std::string out = ConvertSjis(sjis, [&](std::string*) { clean = false; });
    if (clean) *utf8 = std::move(out);
    return clean;
}

std::string Utf8ToSjis(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Convert("CP932", "UTF-8", utf8, [](std::string_view rest, std::string* out) {
        out->push_back('?');
        size_t n = Utf8SequenceLength(rest);
        return n == 0 ? size_t{1} : n;
    });
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
    return Convert("UTF-16LE", "UTF-8", utf8, [](std::string_view rest, std::string* out) {
        out->append("\xFD\xFF");  // U+FFFD
        size_t n = Utf8SequenceLength(rest);
        return n == 0 ? size_t{1} : n;
    });
}

namespace {

// Whole pages are checked before their links are read: runs of ASCII (the markup) are
// stepped over eight bytes at a time.
bool IsValidUtf8Run(std::string_view bytes) {
    constexpr uint64_t kHighBits = 0x8080808080808080;
    size_t at = 0;
    while (at < bytes.size()) {
        uint64_t word;
        if (bytes.size() - at >= sizeof word) {
            std::memcpy(&word, bytes.data() + at, sizeof word);
            if ((word & kHighBits) == 0) {
                at += sizeof word;
                continue;
            }
        }
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        // Japanese text: three-byte sequences outside the overlong and surrogate ranges.
        if (bytes.size() - at >= 3 && byte(0) >= 0xE1 && byte(0) <= 0xEC &&
            (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
            at += 3;
            continue;
        }
        const size_t n = Utf8SequenceLength(bytes.substr(at));
        if (n == 0) return false;
        at += n;
    }
    return true;
}

}  // namespace

// A large page is checked in parts on several cores. Each part but the first begins at a
// byte that is no continuation byte, so the whole is well-formed exactly when every part is:
// a sequence cut by a part's end is too short in that part, and continuation bytes without
// a lead stay at the end of the part before.
bool IsValidUtf8(std::string_view bytes) {
    const size_t parts = PartCount(bytes.size(), size_t{8} << 20);
    if (parts == 1) return IsValidUtf8Run(bytes);
    std::vector<size_t> starts{0};
    for (size_t i = 1; i < parts; ++i) {
        size_t at = bytes.size() / parts * i;
        while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) ++at;
        starts.push_back(std::max(at, starts.back()));
    }
    starts.push_back(bytes.size());
    std::atomic<bool> valid{true};
    RunParts(parts, [&](size_t i) {
        if (!IsValidUtf8Run(bytes.substr(starts[i], starts[i + 1] - starts[i]))) valid = false;
    });
    return valid;
}

bool Utf16LeToUtf8(std::string_view utf16, std::string* utf8) {
    if (utf16.size() % 2 != 0) return false;
    std::string out;
    out.reserve(utf16.size());
    const auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(utf16[i])) |
               static_cast<uint32_t>(static_cast<unsigned char>(utf16[i + 1])) << 8;
    };
    for (size_t i = 0; i < utf16.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 3 >= utf16.size()) return false;
            uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUtf8(cp, &out);
    }
    *utf8 = std::move(out);
    return true;
}

std::string ToUtf8Guessing(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return SjisToUtf8(bytes);
}

}  // namespace platform

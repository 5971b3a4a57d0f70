#include "extract/nkf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace extract {

namespace {

constexpr int kSo = 0x0E;
constexpr int kSi = 0x0F;
constexpr int kEsc = 0x1B;
constexpr int kSs2 = 0x8E;  // EUC-JP: a half-width katakana follows
constexpr int kSs3 = 0x8F;  // EUC-JP: a JIS X 0212 character of two bytes follows
// "〓" (JIS X 0208 row 2, cell 14), which stands for a character Shift_JIS has no code for.
constexpr int kGetaRow = 0x22, kGetaCell = 0x2E;

// Katakana tables indexed by k - 0xA0 for a byte k in 0xA0-0xDF; each entry is a JIS X 0208
// row/cell pair (row in the high byte) or 0.
using KanaTable = std::array<std::uint16_t, 64>;

constexpr KanaTable kPlainKana = {
    0x2121, 0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521,  // A0-A7
    0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543,  // A8-AF
    0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D,  // B0-B7
    0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D,  // B8-BF
    0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,  // C0-C7
    0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E,  // C8-CF
    0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,  // D0-D7
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,  // D8-DF
};

// In JIS X 0208 the voiced form follows the plain one and the semi-voiced form follows that.
constexpr KanaTable MakeMarkedKana(int step, int first, int last, int first2, int last2) {
    KanaTable table{};
    for (int k = 0xA0; k <= 0xDF; ++k) {
        if ((k >= first && k <= last) || (k >= first2 && k <= last2)) {
            table[k - 0xA0] = static_cast<std::uint16_t>(kPlainKana[k - 0xA0] + step);
        }
    }
    return table;
}

// ｶ-ﾄ and ﾊ-ﾎ; ｳ has no entry, so "ｳﾞ" stays two characters.
constexpr KanaTable kVoicedKana = MakeMarkedKana(1, 0xB6, 0xC4, 0xCA, 0xCE);
constexpr KanaTable kSemiVoicedKana = MakeMarkedKana(2, 0xCA, 0xCE, 0xCA, 0xCE);

bool IsKatakanaByte(int k) {
    return k >= 0xA0 && k <= 0xDF;
}

bool TakesSoundMark(int k) {
    return kVoicedKana[k - 0xA0] != 0 || kSemiVoicedKana[k - 0xA0] != 0;
}

bool IsSjisLead(int b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr bool IsSjisTrail(int b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

bool IsJisByte(int j) {
    return j >= 0x21 && j <= 0x7E;
}

// A JIS X 0208 row/cell pair (both 0x21-0x7E) as Shift_JIS.
struct SjisPair {
    unsigned char lead, trail;
};
SjisPair JisToSjis(int j1, int j2) {
    return {static_cast<unsigned char>((j1 - 1) / 2 + (j1 <= 0x5E ? 0x71 : 0xB1)),
            static_cast<unsigned char>(j2 + ((j1 & 1) ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E))};
}

// Shift_JIS pairs whose decoding and encoding give the same two bytes back: bit 0 marks
// their lead bytes, bit 1 their trail bytes. A table, as the quick copy asks for every pair.
constexpr std::array<unsigned char, 256> kRoundTripBytes = [] {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
        table[static_cast<size_t>(b)] =
            static_cast<unsigned char>((lead ? 1 : 0) | (IsSjisTrail(b) ? 2 : 0));
    }
    return table;
}();
bool IsRoundTripSjis(int lead, int trail) {
    return (kRoundTripBytes[static_cast<unsigned char>(lead)] & 1) != 0 &&
           (kRoundTripBytes[static_cast<unsigned char>(trail)] & 2) != 0;
}

// CP932's 388 IBM extensions, 0xFA40-0xFC4B (髙 0xFBFC, 﨑 0xFAB1): no JIS X 0208 row/cell
// pair stands for them, so they are written as they came.
bool IsIbmExtension(int lead, int trail) {
    if (lead == 0xFA || lead == 0xFB) return IsSjisTrail(trail);
    return lead == 0xFC && trail >= 0x40 && trail <= 0x4B;
}

bool IsEucByte(int b) {
    return b >= 0xA1 && b <= 0xFE;
}

constexpr std::size_t kRunChunk = 4096;

// True when the eight bytes at p are all 0x20-0x7F, which every 8-bit run copies unchanged.
bool IsPrintableWord(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    constexpr std::uint64_t kBytes = 0x0101010101010101, kHighBits = 0x8080808080808080;
    // Without a high bit, a byte below 0x20 is the only one that borrows in the subtraction.
    return ((word | (word - 0x20 * kBytes)) & kHighBits) == 0;
}

// What the quick copy takes in each mode: pairs that it recodes (or keeps) and single bytes
// that it keeps.
struct AsciiRun {
    static constexpr bool kPairs = false, kWords = true;
    static bool IsPair(int, int) { return false; }
    static SjisPair Pair(int, int) { return {}; }
    static bool IsSingle(int c) { return c < 0x80 && c != kSo && c != kEsc; }
};
struct SjisRun : AsciiRun {
    static constexpr bool kPairs = true;
    static bool IsPair(int c, int n) { return IsRoundTripSjis(c, n) || IsIbmExtension(c, n); }
    static SjisPair Pair(int c, int n) {
        return {static_cast<unsigned char>(c), static_cast<unsigned char>(n)};
    }
};
struct EucRun : AsciiRun {
    static constexpr bool kPairs = true;
    static bool IsPair(int c, int n) { return IsEucByte(c) && IsEucByte(n); }
    static SjisPair Pair(int c, int n) { return JisToSjis(c & 0x7F, n & 0x7F); }
};
struct JisRun {
    static constexpr bool kPairs = true, kWords = false;
    static bool IsPair(int c, int n) { return IsJisByte(c) && IsJisByte(n); }
    static SjisPair Pair(int c, int n) { return JisToSjis(c, n); }
    static bool IsSingle(int c) {
        return (c <= 0x20 || c == 0x7F) && c != kSo && c != kSi && c != kEsc;
    }
};

// Where the quick copy puts what it takes: written out, or only counted.
struct RunWriter {
    unsigned char*& q;
    unsigned char* const start;
    int last;  // the byte written before start
    void Word(const unsigned char* p) {
        std::memcpy(q, p, 8);
        q += 8;
    }
    void Pair(SjisPair pair) {
        q[0] = pair.lead;
        q[1] = pair.trail;
        q += 2;
    }
    void Single(int c) {
        if (c == '\n' && (q != start ? q[-1] : last) != '\r') *q++ = '\r';
        *q++ = static_cast<unsigned char>(c);
    }
};
struct RunCounter {
    std::size_t count = 0;
    int last;  // the byte written last
    void Word(const unsigned char* p) {
        count += 8;
        last = p[7];
    }
    void Pair(SjisPair pair) {
        count += 2;
        last = pair.trail;
    }
    void Single(int c) {
        if (c == '\n' && last != '\r') ++count;
        ++count;
        last = c;
    }
};

// Gives what the run takes from p, at most up to chunk_end (a pair may end one byte past
// it), to the sink. Answers where it stopped.
template <class Run, class Sink>
const unsigned char* CopyRun(const unsigned char* p, const unsigned char* chunk_end,
                             const unsigned char* end, Sink& sink) {
    while (p < chunk_end) {
        const int c = *p;
        if (Run::kWords && c < 0x80 && chunk_end - p >= 8 && IsPrintableWord(p)) {
            sink.Word(p);
            p += 8;
            continue;
        }
        if (Run::kPairs && p + 1 != end && Run::IsPair(c, p[1])) {
            sink.Pair(Run::Pair(c, p[1]));
            p += 2;
            continue;
        }
        if (!Run::IsSingle(c)) break;
        sink.Single(c);
        ++p;
    }
    return p;
}

}  // namespace

int CNkfBuffer::UngetByte(int byte) {
    if (position_ == 0 || position_ > bytes_.size()) return -1;
    bytes_[--position_] = static_cast<unsigned char>(byte);
    return byte;
}

int CNkfBuffer::Load(const void* bytes, std::size_t length, bool reset) {
    const auto* begin = static_cast<const unsigned char*>(bytes);
    bytes_.assign(begin, begin + length);
    if (reset) position_ = 0;
    discarded_last_ = -1;
    return 1;
}

void CNkfBuffer::Append(const unsigned char* bytes, std::size_t count) {
    if (position_ != bytes_.size()) Truncate();
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    position_ += count;
}

void CNkfBuffer::Discard() {
    const std::size_t count = std::min(position_, bytes_.size());
    if (count != 0) discarded_last_ = bytes_[count - 1];
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    position_ = 0;
}

void CNkfBuffer::Extend(const void* bytes, std::size_t length) {
    const auto* begin = static_cast<const unsigned char*>(bytes);
    bytes_.insert(bytes_.end(), begin, begin + length);
}

void CNkfBuffer::Truncate() {
    bytes_.resize(std::min(position_, bytes_.size()));
    position_ = bytes_.size();
}

void CNkfConverter::Init() {
    input_ = CNkfBuffer();
    output_ = CNkfBuffer();
    Reset();
}

void CNkfConverter::Reset() {
    established_ = false;
    input_mode_ = 0;
    shift_mode_ = 0;
    hold_count_ = 0;
    decoder_ = Decoder::PassThrough;
    pending_ = 0;
    last_input_ = -1;
}

int CNkfConverter::Load(const void* bytes, std::size_t length) {
    last_input_ = length != 0 ? static_cast<const unsigned char*>(bytes)[length - 1] : -1;
    return input_.Load(bytes, length, true);
}

void CNkfConverter::Feed(const void* bytes, std::size_t length) {
    if (length == 0) return;
    last_input_ = static_cast<const unsigned char*>(bytes)[length - 1];
    input_.Discard();
    input_.Extend(bytes, length);
    Run(false);
}

// a = -1: the end; a = 0: b is a single byte; otherwise (a, b) is a JIS X 0208 pair, with
// or without the high bits.
inline void CNkfConverter::Encode(int a, int b) {
    if (a == -1) return;
    if (a == 0) {
        EncodeSingle(b);
        return;
    }
    const int j1 = a & 0x7F;
    const int j2 = b & 0x7F;
    if (!IsJisByte(j1) || !IsJisByte(j2)) {
        established_ = false;  // not a character: let the next high byte decide again
        return;
    }
    const SjisPair pair = JisToSjis(j1, j2);
    output_.PutByte(pair.lead);
    output_.PutByte(pair.trail);
}

inline void CNkfConverter::EncodeSingle(int b) {
    // A lone high byte outside the half-width katakana would pair up with whatever follows
    // it in the parser's eyes, so it is dropped.
    if (b >= 0x80 && !(b >= 0xA1 && b <= 0xDF)) return;
    if (b == '\n' && output_.LastByte() != '\r') output_.PutByte('\r');
    output_.PutByte(b);
}

inline void CNkfConverter::Decode(int a, int b) {
    if (decoder_ == Decoder::PassThrough || a <= 0) {
        Encode(a, b);
        return;
    }
    if (IsIbmExtension(a, b)) {
        output_.PutByte(a);
        output_.PutByte(b);
        return;
    }
    if (!IsSjisLead(a) || !IsSjisTrail(b)) {
        established_ = false;
        return;
    }
    int j1 = 2 * a - (a <= 0x9F ? 0xE1 : 0x161);
    int j2;
    if (b < 0x9F) {
        j2 = b - (b > 0x7F ? 0x20 : 0x1F);
    } else {
        ++j1;
        j2 = b - 0x7E;
    }
    Encode(j1, j2);
}

inline void CNkfConverter::Emit(int a, int b) {
    if (input_mode_ == 1) {
        Encode(a, b);
    } else {
        Decode(a, b);
    }
}

int CNkfConverter::Convert() {
    // Line feeds gain a CR and JIS text loses its escapes: a little slack covers most pages.
    output_.Reserve(input_.Size() + input_.Size() / 16 + 16);
    Finish();
    return 1;
}

void CNkfConverter::Finish() {
    Run(true);
    // Callers that end the input with a NUL take the output as a C string; the rules that
    // drop a broken pair may have taken that NUL with them.
    if (last_input_ == 0 && output_.LastByte() != 0) output_.PutByte(0);
}

void CNkfConverter::Run(bool at_end) {
    // Before the end, a rule starts only with more bytes unread than it may read, so that
    // it never takes the chunk's edge for the end of the input.
    const std::size_t keep = at_end ? 0 : kLookahead;
    const auto waits = [&] {
        std::size_t unread = 0;
        input_.Unread(&unread);
        return !at_end && unread <= keep;
    };
    for (;;) {
        if (waits()) return;
        if (pending_ == 0) {
            ConvertRun(keep);
            if (waits()) return;
        }
        const int c2 = input_.GetByte();
        if (c2 == -1) break;
        if (pending_ != 0) {
            ConvertPair(pending_, c2);
            pending_ = 0;
        } else if (c2 < 0x80) {
            pending_ = ConvertSevenBit(c2);
        } else {
            pending_ = ConvertHighByte(c2);
        }
    }
    Decode(-1, 0);
}

// The quick copy: converts in bulk the text that the byte rules would pass through or
// recode without a change of detection state: in ASCII mode every byte below 0x80 but SO
// and ESC, and once the encoding is decided its well-formed pairs; in JIS X 0208 mode the
// pairs and the control bytes but SO and SI; and the escapes between these two modes. Stops
// before any other byte, which the rules then handle, or where `keep` bytes are left.
void CNkfConverter::ConvertRun(std::size_t keep) {
    RunKind kind = CurrentRunKind();
    if (kind == RunKind::None) return;
    std::size_t count = 0;
    const unsigned char* p = input_.Unread(&count);
    const unsigned char* const end = p + count;
    // Pairs and escapes may still be read up to the end.
    const unsigned char* const limit = count > keep ? end - keep : p;
    const auto copy = [&](const unsigned char* from, const unsigned char* chunk_end,
                          unsigned char*& to, int last) {
        RunWriter writer{to, to, last};
        switch (kind) {
            case RunKind::Ascii:
                return CopyRun<AsciiRun>(from, chunk_end, end, writer);
            case RunKind::Sjis:
                return CopyRun<SjisRun>(from, chunk_end, end, writer);
            case RunKind::Euc:
                return CopyRun<EucRun>(from, chunk_end, end, writer);
            default:
                return CopyRun<JisRun>(from, chunk_end, end, writer);
        }
    };
    unsigned char out[2 * kRunChunk + 2];
    bool stopped = false;
    while (p < limit && !stopped) {
        const unsigned char* const chunk_start = p;
        const unsigned char* const chunk_end =
            static_cast<std::size_t>(limit - p) > kRunChunk ? p + kRunChunk : limit;
        unsigned char* q = out;
        while (p < chunk_end) {
            const int last = q != out ? q[-1] : output_.LastByte();
            p = copy(p, chunk_end, q, last);
            if (p >= chunk_end) break;
            if (*p != kEsc || end - p < 3 || !SwitchesPlainMode(p[1], p[2])) {
                stopped = true;
                break;
            }
            p += 3;
            kind = CurrentRunKind();
        }
        output_.Append(out, static_cast<std::size_t>(q - out));
        input_.Skip(static_cast<std::size_t>(p - chunk_start));
    }
}

bool CNkfConverter::InPlainShiftJis() const {
    return pending_ == 0 && hold_count_ == 0 && CurrentRunKind() == RunKind::Sjis;
}

std::size_t CNkfConverter::UnreadCount() const {
    std::size_t count = 0;
    input_.Unread(&count);
    return count;
}

std::size_t PlainShiftJisLength(std::string_view text, int last) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    RunCounter counter{0, last};
    return CopyRun<SjisRun>(p, end, end, counter) == end ? counter.count : std::string_view::npos;
}

CNkfConverter::RunKind CNkfConverter::CurrentRunKind() const {
    if (shift_mode_ != 0) return RunKind::None;
    if (input_mode_ == 1) return RunKind::Jis;
    if (input_mode_ != 0) return RunKind::None;
    if (!established_) return RunKind::Ascii;
    return decoder_ == Decoder::ShiftJis ? RunKind::Sjis : RunKind::Euc;
}

// ESC b1 b2 between ASCII (or JIS-Roman) and JIS X 0208: applies it and answers true.
bool CNkfConverter::SwitchesPlainMode(int b1, int b2) {
    if (b1 == '$' && (b2 == 0x40 || b2 == 'B')) {
        input_mode_ = 1;
    } else if (b1 == '(' && (b2 == 'B' || b2 == 'J' || b2 == 'H')) {
        input_mode_ = 0;
    } else {
        return false;
    }
    shift_mode_ = 0;
    return true;
}

// c1 is a pending first byte, c2 the byte after it.
inline void CNkfConverter::ConvertPair(int c1, int c2) {
    if (c1 < 0x80) {  // a JIS X 0208 character
        if (c2 > 0x20 && c2 != 0x7F) Emit(c1, c2);
        return;
    }
    if (!established_) {
        if (c2 >= 0xA1) {
            HoldAndDecide(c1, c2);
        } else if (c2 >= 0x40) {
            Establish(Decoder::ShiftJis);
            Emit(c1, c2);
        }
        return;
    }
    if (c2 >= 0x40) Emit(c1, c2);
}

// A byte below 0x80 with no pending first byte; returns the new pending byte or 0.
int CNkfConverter::ConvertSevenBit(int c2) {
    if (c2 == kSi) {
        shift_mode_ = 0;
        return 0;
    }
    if (c2 == kSo) {
        shift_mode_ = 1;
        return 0;
    }
    if (c2 == kEsc) {
        ConvertEscape();
        return 0;
    }
    if (c2 <= 0x20 || c2 == 0x7F) {
        Emit(0, c2);
        return 0;
    }
    if (shift_mode_ == 0) {
        if (input_mode_ == 1) return c2;
        Emit(0, c2);
        return 0;
    }
    const int k = c2 | 0x80;
    if (input_mode_ == 2 && IsKatakanaByte(k)) {
        ConvertKatakana(k, '^', '_');
    } else {
        Emit(0, k);
    }
    return 0;
}

// A byte of 0x80 or above with no pending first byte; returns the new pending byte or 0.
inline int CNkfConverter::ConvertHighByte(int c2) {
    if (!established_) {
        DecideByFirstByte(c2);
        return c2;
    }
    if (IsKatakanaByte(c2) && decoder_ == Decoder::ShiftJis) {
        ConvertKatakana(c2, 0xDE, 0xDF);
        return 0;
    }
    if (c2 == kSs2 && decoder_ == Decoder::PassThrough) {
        ConvertEucKatakana();
        return 0;
    }
    if (c2 == kSs3 && decoder_ == Decoder::PassThrough && ReplaceJisX0212()) return 0;
    if (c2 < 0xA0 && decoder_ == Decoder::PassThrough) decoder_ = Decoder::ShiftJis;
    return c2;
}

// Only Shift_JIS has first bytes below 0xA0, and only EUC-JP has 0xA0-0xDF (half-width
// katakana in Shift_JIS); 0xE0 and above leave the question open.
void CNkfConverter::DecideByFirstByte(int b) {
    if (b < 0xA0) {
        Establish(Decoder::ShiftJis);
    } else if (b <= 0xDF) {
        Establish(Decoder::PassThrough);
    }
}

void CNkfConverter::ConvertEscape() {
    const int b = input_.GetByte();
    if (b == -1) {
        Encode(0, kEsc);
        return;
    }
    if (b != '$' && b != '(') {
        Encode(0, kEsc);
        Emit(0, b);
        return;
    }
    const int b2 = input_.GetByte();
    if (b2 == -1) {
        Encode(0, kEsc);
        Encode(0, b);
        return;
    }
    if (SwitchesPlainMode(b, b2)) return;
    if (b == '$') {
        Encode(0, kEsc);
        Encode(0, '$');
        Encode(0, b2);
    } else if (b2 == 'I') {
        input_mode_ = 2;
        shift_mode_ = 2;
    } else {
        Encode(0, kEsc);
        Encode(0, '(');
        Emit(0, b2);
    }
}

// A half-width katakana k becomes full-width; a following voiced or semi-voiced mark is
// merged into it.
void CNkfConverter::ConvertKatakana(int k, int voiced_mark, int semi_voiced_mark) {
    const unsigned plain = kPlainKana[k - 0xA0];
    if (!TakesSoundMark(k)) {
        EncodeKana(plain);
        return;
    }
    const int n = input_.GetByte();
    if (EncodeMarkedKana(k, n, voiced_mark, semi_voiced_mark)) return;
    if (n != -1) input_.UngetByte(n);
    EncodeKana(plain);
}

// Writes k merged with the mark n and answers true, or answers false when k takes no such
// mark.
bool CNkfConverter::EncodeMarkedKana(int k, int n, int voiced_mark, int semi_voiced_mark) {
    if (n == voiced_mark) {
        EncodeKana(kVoicedKana[k - 0xA0]);
    } else if (n == semi_voiced_mark && kSemiVoicedKana[k - 0xA0] != 0) {
        EncodeKana(kSemiVoicedKana[k - 0xA0]);
    } else {
        return false;
    }
    return true;
}

// After SS2 (0x8E) in EUC-JP: one katakana with the mark of the SS2 pair after it.
void CNkfConverter::ConvertEucKatakana() {
    const int k = input_.GetByte();
    if (!IsKatakanaByte(k)) {
        if (k != -1) Emit(0, k);
        return;
    }
    const unsigned plain = kPlainKana[k - 0xA0];
    if (!TakesSoundMark(k)) {
        EncodeKana(plain);
        return;
    }
    const int n = input_.GetByte();
    if (n == kSs2) {
        const int m = input_.GetByte();
        if (EncodeMarkedKana(k, m, 0xDE, 0xDF)) return;
        // Not a mark: the pair is the next katakana, read again from its SS2, so that a
        // run of them reads a bounded number of bytes at a time.
        if (m != -1) input_.UngetByte(m);
    }
    if (n != -1) input_.UngetByte(n);
    EncodeKana(plain);
}

// After SS3 (0x8F) in EUC-JP: a JIS X 0212 character, which Shift_JIS has no code for,
// becomes one "〓" and the text goes on after its two bytes. Answers false, having read
// nothing, when no two EUC-JP bytes follow: the 0x8F is then a Shift_JIS first byte.
bool CNkfConverter::ReplaceJisX0212() {
    std::size_t count = 0;
    const unsigned char* next = input_.Unread(&count);
    if (count < 2 || !IsEucByte(next[0]) || !IsEucByte(next[1])) return false;
    input_.Skip(2);
    Encode(kGetaRow, kGetaCell);
    return true;
}

// Shift_JIS and EUC-JP share most pairs: hold them back (up to 32) until a byte only one
// of the two can produce arrives; undecided, the text is read as EUC-JP.
void CNkfConverter::HoldAndDecide(int c1, int c2) {
    hold_count_ = 0;
    Hold(c1, c2);
    int p = 0;
    for (int b = input_.GetByte(); b != -1; b = input_.GetByte()) {
        if (p == 0) {
            if (b >= 0x80) {
                DecideByFirstByte(b);
                p = b;
                continue;
            }
            Hold(0, b);
        } else {
            if (!established_ && b <= 0xA0) {
                if (b < 0x40) {
                    p = 0;
                } else {
                    Establish(Decoder::ShiftJis);
                }
            }
            Hold(p, b);
            p = 0;
        }
        if (hold_count_ == kHoldBytes || established_) break;
    }
    for (std::size_t i = 0; i < hold_count_; i += 2) Decode(hold_[i], hold_[i + 1]);
    hold_count_ = 0;
}

void CNkfConverter::Hold(int a, int b) {
    hold_[hold_count_++] = static_cast<unsigned char>(a);
    hold_[hold_count_++] = static_cast<unsigned char>(b);
}

}  // namespace extract

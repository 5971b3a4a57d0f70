#pragma once
// The Japanese encoding converter: reads ISO-2022-JP, EUC-JP or Shift_JIS bytes, detects the
// encoding on the fly and writes Shift_JIS (CP932: its IBM extensions pass unchanged, a
// JIS X 0212 character of EUC-JP becomes "〓") with CR LF line ends, which is what the link
// parser scans. One converter per document, used once: whole (Load, Convert) on the fetch
// worker's thread, or chunk by chunk (Feed, Finish) with memory bounded by the chunk size.
#include <cstddef>
#include <string_view>
#include <vector>

namespace extract {

// A byte buffer with a position: on the input side the index of the next byte to read, on
// the output side the number of bytes written.
class CNkfBuffer {
public:
    // The byte at the position (0-255) and advance, or -1 at the end.
    int GetByte() { return position_ < bytes_.size() ? bytes_[position_++] : -1; }
    // Steps back and stores the byte there (the push-back of one read byte); -1 at the start.
    int UngetByte(int byte);
    // Appends the byte at the position; anything after the position is discarded.
    int PutByte(int byte) {
        if (position_ != bytes_.size()) [[unlikely]]
            Truncate();
        bytes_.push_back(static_cast<unsigned char>(byte));
        ++position_;
        return byte;
    }
    // The byte before the position (after Discard, the last byte discarded), or -1 when
    // there is none.
    int LastByte() const {
        if (position_ == 0) return discarded_last_;
        return position_ <= bytes_.size() ? bytes_[position_ - 1] : -1;
    }
    // Replaces the content with a copy of the bytes; with reset the position becomes 0.
    int Load(const void* bytes, std::size_t length, bool reset);

    // Bulk access for plain text: the unread bytes, a step over some of them, and an
    // append of many bytes at the position.
    const unsigned char* Unread(std::size_t* count) const {
        *count = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        return bytes_.data() + (bytes_.size() - *count);
    }
    void Skip(std::size_t count) { position_ += count; }
    void Append(const unsigned char* bytes, std::size_t count);

    // Streaming: drops the bytes before the position (read or written), which becomes 0,
    // and adds bytes after the end, leaving the position alone.
    void Discard();
    void Extend(const void* bytes, std::size_t length);

    // Room for `length` more bytes without growing (the output is about the input's size).
    void Reserve(std::size_t length) { bytes_.reserve(bytes_.size() + length); }

    std::size_t Size() const { return bytes_.size(); }
    // The bytes before the position: on the output side, everything written.
    std::string_view Written() const {
        return {reinterpret_cast<const char*>(bytes_.data()),
                position_ < bytes_.size() ? position_ : bytes_.size()};
    }

private:
    void Truncate();

    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
    int discarded_last_ = -1;
};

// The conversion state. Whole: Init (or construction), Load, Convert, then Output().
// Streaming: Feed each chunk and take Output() after it, then Finish and take the rest; the
// output is the same bytes as the whole input's, wherever the chunks are cut.
class CNkfConverter {
public:
    CNkfConverter() { Init(); }
    // Empties both buffers and resets the detection state.
    void Init();
    // Loads the input and resets its position.
    int Load(const void* bytes, std::size_t length);
    // Converts the whole input into the output: Finish after Load. Never fails: bytes that
    // fit no rule are dropped. When the input ends with a NUL, so does the output.
    int Convert();
    // Adds a chunk and converts what no later byte can change; the few bytes at its end that
    // a rule may need to read past wait for the next chunk.
    void Feed(const void* bytes, std::size_t length);
    // Converts the rest: the input ends here.
    void Finish();
    const CNkfBuffer& Output() const { return output_; }
    // Drops what Output() holds, once the caller has written it.
    void ClearOutput() { output_.Discard(); }
    // Streaming: whether the encoding is decided as Shift_JIS and the converter reads plain
    // text with nothing pending, so that text PlainShiftJisLength takes, fed next, would come
    // out unchanged but for line ends.
    bool InPlainShiftJis() const;
    // Streaming: the bytes fed but not converted yet (they wait for more input).
    std::size_t UnreadCount() const;

private:
    // How a byte pair of the input becomes a JIS X 0208 row/cell pair; pass-through serves
    // ISO-2022-JP and EUC-JP (the encoder drops the high bits).
    enum class Decoder { PassThrough, ShiftJis };
    static constexpr std::size_t kHoldBytes = 64;  // 32 pairs
    // More than any rule reads at once (the hold reads the most, under kHoldBytes).
    static constexpr std::size_t kLookahead = 2 * kHoldBytes;

    void Reset();
    // The main loop; unless the input ends, it stops where kLookahead bytes or fewer are
    // left unread.
    void Run(bool at_end);
    void Establish(Decoder decoder) {
        established_ = true;
        decoder_ = decoder;
    }
    // What the quick copy may take in the current modes.
    enum class RunKind { None, Ascii, Sjis, Euc, Jis };
    void ConvertRun(std::size_t keep);
    RunKind CurrentRunKind() const;
    bool SwitchesPlainMode(int b1, int b2);
    void DecideByFirstByte(int b);
    void Encode(int a, int b);
    void EncodeSingle(int b);
    void EncodeKana(unsigned pair) { Encode(static_cast<int>(pair >> 8), pair & 0xFF); }
    void Decode(int a, int b);
    void Emit(int a, int b);
    void ConvertPair(int c1, int c2);
    int ConvertSevenBit(int c2);
    int ConvertHighByte(int c2);
    void ConvertEscape();
    void ConvertKatakana(int k, int voiced_mark, int semi_voiced_mark);
    bool EncodeMarkedKana(int k, int n, int voiced_mark, int semi_voiced_mark);
    void ConvertEucKatakana();
    bool ReplaceJisX0212();
    void HoldAndDecide(int c1, int c2);
    void Hold(int a, int b);

    CNkfBuffer input_;
    CNkfBuffer output_;
    bool established_ = false;  // the 8-bit encoding (Shift_JIS or EUC-JP) is decided
    unsigned char hold_[kHoldBytes] = {};
    std::size_t hold_count_ = 0;
    Decoder decoder_ = Decoder::PassThrough;
    int input_mode_ = 0;  // 0 ASCII or JIS-Roman, 1 JIS X 0208, 2 JIS X 0201 katakana
    int shift_mode_ = 0;  // 0 none, 1 after SO, 2 after the katakana escape
    int pending_ = 0;     // a first byte waiting for its second
    int last_input_ = -1;
};

// For a converter InPlainShiftJis: the number of bytes `text` comes out as when fed next,
// unchanged but for a CR before each LF that has none (`last` is the byte written before
// it); npos when any byte of it needs the converter's rules.
std::size_t PlainShiftJisLength(std::string_view text, int last);

}  // namespace extract

#include "extract/nkf.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using extract::CNkfBuffer;
using extract::CNkfConverter;

namespace {

// Converts from a heap block of exactly the input's size, so the sanitizer build catches any
// read past the input (also in Load's copy).
std::string Convert(const std::string& input) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[input.size()]);
    std::copy(input.begin(), input.end(), block.get());
    CNkfConverter converter;
    converter.Load(block.get(), input.size());
    converter.Convert();
    return std::string(converter.Output().Written());
}

// Feeds the input cut at the ascending offsets and takes the output after each piece, as
// rakuda-cli convert does.
std::string ConvertInPieces(const std::string& input, const std::vector<std::size_t>& cuts) {
    CNkfConverter converter;
    std::string out;
    const auto take = [&] {
        out += converter.Output().Written();
        converter.ClearOutput();
    };
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        converter.Feed(input.data() + from, cut - from);
        take();
        from = cut;
    }
    converter.Feed(input.data() + from, input.size() - from);
    converter.Finish();
    take();
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Every lead byte is followed by a trail byte, and no byte stands alone that Shift_JIS
// leaves unassigned as a single byte (0x80, 0xA0, 0xFD-0xFF). Returns the offending offset
// or npos.
std::size_t FirstInvalidSjis(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (!lead || i + 1 == bytes.size()) return i;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return i;
        ++i;
    }
    return std::string::npos;
}

// Shift_JIS of the characters used below.
const std::string kA = "\x82\xa0";           // あ
const std::string kI = "\x82\xa2";           // い
const std::string kAsia = "\x88\x9f";        // 亜 (JIS 0x3021)
const std::string kKa = "\x83\x4a";          // カ
const std::string kGa = "\x83\x4b";          // ガ
const std::string kKi = "\x83\x4c";          // キ
const std::string kU = "\x83\x45";           // ウ
const std::string kDakuten = "\x81\x4a";     // ゛
const std::string kHandakuten = "\x81\x4b";  // ゜
const std::string kPa = "\x83\x70";          // パ
const std::string kBi = "\x83\x72";          // ビ
const std::string kMaru = "\x81\x42";        // 。
const std::string kIdeoSpace = "\x81\x40";

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class NkfCase : public ::testing::TestWithParam<Case> {};

TEST_P(NkfCase, ConvertsToExpectedBytes) {
    const Case& c = GetParam();
    EXPECT_EQ(Hex(Convert(c.input)), Hex(c.expected)) << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Decoding and detection.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Detection, NkfCase, ::testing::Values(
    Case{"SjisPassesThrough", kA + "<a href=x>" + kI + "\x88\x9f", kA + "<a href=x>" + kI + kAsia},
    Case{"SjisHighTrails", "\x82\xa0\xe0\x40\xea\xa4\x81\x80\x9f\xfc", "\x82\xa0\xe0\x40\xea\xa4\x81\x80\x9f\xfc"},
    Case{"EucBecomesSjis", "\xa4\xa2<p>\xa4\xa4\xb0\xa1", kA + "<p>" + kI + kAsia},
    Case{"JisEscB", "\x1b$B\x30\x21\x1b(B", kAsia},
    Case{"JisEscAt", "a\x1b$@\x30\x21\x24\x22\x1b(Jb", "a" + kAsia + kA + "b"},
    // A first byte before a control byte is dropped with it and leaves the decision alone.
    Case{"JisPairWithControlDropped", kA + "\x1b$B\x30\n\x1b(B\xb6", kA + kKa},
    Case{"SjisLeadBeforeControlDropped", kA + "\x82\n\xb6", kA + kKa},
    Case{"EucThenSjisLead", "\xa4\xa2\x82\xa0", kA + kA},
    // Held until a byte only Shift_JIS has (0x82) or only EUC-JP has (0xA4) arrives.
    Case{"HeldDecidedSjis", "\xe4\xa2" "ab\n\x82\xa0", "\xe4\xa2" "ab\r\n\x82\xa0"},
    Case{"HeldDecidedEuc", "\xe4\xa2\xa4\xa2", "\xe2\xa0" + kA},
    Case{"HeldPairDroppedBelow0x40", "\xe4\xa2\xe4\x3c\xa4\xa2", "\xe2\xa0<" + kA},
    Case{"HeldUndecidedIsEuc", "\xe4\xa2\xe4\xa2", "\xe2\xa0\xe2\xa0"},
    // Row 0x20 from an EUC 0xA0 lead, a Shift_JIS lead before a control byte inside the
    // held text, a 0x7F trail, the user area: none may become a character.
    Case{"EucLeadA0Dropped", "\xa4\xa2\xa0\xa1\xa4\xa4", kA + kI},
    Case{"HeldSjisLeadBeforeLineFeed", "\xe4\xa2\x82\n", "\xe4\xa2"},
    Case{"SjisTrail7FDropped", "\x82\xa0\x82\x7f" "a", kA + "a"},
    Case{"SjisUserAreaDropped", "\x82\xa0\xf0\x40" "a", kA + "a"}),
    CaseName);

// Characters beyond JIS X 0208: CP932's IBM extensions are kept, JIS X 0212 in EUC-JP
// becomes one 〓.
INSTANTIATE_TEST_SUITE_P(Beyond0208, NkfCase, ::testing::Values(
    // "髙 山﨑", held until 0x8E decides.
    Case{"SjisIbmExtensionsKept", "\xfb\xfc \x8e\x52\xfa\xb1", "\xfb\xfc \x8e\x52\xfa\xb1"},
    Case{"SjisIbmExtensionsEnd", kA + "\xfc\x4b\xfc\x4c" "a", kA + "\xfc\x4b" "a"},
    // "前丂後": the text goes on as EUC-JP after the three bytes.
    Case{"EucJisX0212IsGeta", "\xc1\xb0\x8f\xb0\xa1\xb8\xe5\n", "\x91\x4f\x81\xac\x8c\xe3\r\n"},
    // Without two EUC-JP bytes after it, 0x8F is a Shift_JIS first byte.
    Case{"EucSs3BeforeTrail", "\xa4\xa2\x8f\x40", kA + "\x8f\x40"},
    Case{"EucSs3NearEnd", "\xa4\xa2\x8f\xb0", kA + "\x8f\xb0"}),
    CaseName);

// Escape sequences and shifts.
INSTANTIATE_TEST_SUITE_P(Escapes, NkfCase, ::testing::Values(
    Case{"KatakanaEscapeMerges", "\x1b(I\x36\x5e\x4a\x5f\x33\x5e\x1b(B", kGa + kPa + kU + kDakuten},
    Case{"KatakanaEscapeRoundsAndMarks", "\x1b(I\x21\x5e\x1b(B", kMaru + kDakuten},
    Case{"KatakanaEscapeHighHalfDropped", "\x1b(I\x60\x1b(B" "a", "a"},
    Case{"SiSoInsideKatakana", "\x1b(I\x36\x0f" "A\x0e\x37\x1b(B", kKa + "A" + kKi},
    Case{"SiInAsciiIsCopied", "a\x0f" "b\x1b$B\x30\x21\x0f\x30\x21", "a\x0f" "b" + kAsia + kAsia},
    Case{"SoWithoutKatakanaEscape", "\x0e\x36\x60\x0f" "a", "\xb6" "a"},
    Case{"UnknownDollarEscape", "\x1b$A" "x", "\x1b$Ax"},
    Case{"UnknownParenEscape", "\x1b(X" "y", "\x1b(Xy"},
    Case{"OtherEscape", "\x1bN" "z", "\x1bNz"},
    Case{"EscapeBeforeHighByte", "\x1b\x82<", "\x1b<"},
    Case{"RomanEscapes", "\x1b$B\x30\x21\x1b(Hq\x1b$B\x30\x21\x1b(Jr", kAsia + "q" + kAsia + "r"}),
    CaseName);

// Half-width katakana in Shift_JIS and EUC-JP.
INSTANTIATE_TEST_SUITE_P(Katakana, NkfCase, ::testing::Values(
    Case{"SjisVoiced", kA + "\xb6\xde", kA + kGa},
    Case{"SjisUNotMerged", kA + "\xb3\xde", kA + kU + kDakuten},
    Case{"SjisSemiVoiced", kA + "\xca\xdf\xcb\xde", kA + kPa + kBi},
    Case{"SjisSemiOnVoicedOnly", kA + "\xb6\xdf", kA + kKa + kHandakuten},
    Case{"SjisIdeographicSpace", kA + "\xa0", kA + kIdeoSpace},
    Case{"SjisKanaThenLead", kA + "\xb6\x82\xa0", kA + kKa + kA},
    Case{"EucSs2", "\xa4\xa2\x8e\xb6\x8e\xde", kA + kGa},
    Case{"EucSs2Semi", "\xa4\xa2\x8e\xca\x8e\xdf", kA + kPa},
    Case{"EucSs2SemiOnVoicedOnly", "\xa4\xa2\x8e\xb6\x8e\xdf", kA + kKa + kHandakuten},
    Case{"EucSs2Run", "\xa4\xa2\x8e\xb6\x8e\xb7\x8e\xb1", kA + kKa + kKi + "\x83\x41"},
    Case{"EucSs2BadByte", "\xa4\xa2\x8e<", kA + "<"},
    Case{"EucSs2HighByteDropped", "\xa4\xa2\x8e\xe0" "a", kA + "a"}),
    CaseName);

// Line ends and the end of the input.
INSTANTIATE_TEST_SUITE_P(Ends, NkfCase, ::testing::Values(
    Case{"LineFeeds", "a\nb\r\nc\rd\n\n", "a\r\nb\r\nc\rd\r\n\r\n"},
    Case{"LineFeedAfterCrAndPair", kA + "\r" + kI + "\n", kA + "\r" + kI + "\r\n"},
    Case{"LineFeedInJis", "\x1b$B\x30\x21\n\x30\x21\x1b(B", kAsia + "\r\n" + kAsia},
    Case{"LineFeedAfterKana", kA + "\xb6\n", kA + kKa + "\r\n"},
    Case{"QuickCopyStops", "a=b$c\x0e", "a=b$c"},
    Case{"KanaKeepsLastByte", kA + "\xb6" "A", kA + kKa + "A"},
    Case{"JisKanaKeepsLastByte", "\x1b(I\x36\n", kKa + "\r\n"},
    Case{"EucKanaKeepsLastByte", "\xa4\xa2\x8e\xb6" "A", kA + kKa + "A"},
    Case{"KanaAtEnd", kA + "\xb6", kA + kKa},
    Case{"SjisTruncated", kA + "\x82", kA},
    Case{"EucTruncated", "\xa4\xa2\xa4", kA},
    Case{"JisTruncated", "\x1b$B\x30", ""},
    Case{"HeldTruncated", "\xe4\xa2\xe4", "\xe2\xa0"},
    Case{"EscAtEnd", "a\x1b", "a\x1b"},
    Case{"EscDollarAtEnd", "a\x1b$", "a\x1b$"},
    Case{"EscParenAtEnd", "a\x1b(", "a\x1b("},
    Case{"Ss2AtEnd", "\xa4\xa2\x8e", kA},
    Case{"Ss2KanaSs2AtEnd", "\xa4\xa2\x8e\xb6\x8e", kA + kKa},
    // The closing NUL survives the rules that drop a broken pair.
    Case{"NulAfterJisByte", std::string("\x1b$B\x30\0", 5), std::string("\0", 1)},
    Case{"NulAfterHighByte", std::string("a\x82\0", 3), std::string("a\0", 2)},
    Case{"NulPassesThrough", std::string("a\0", 2), std::string("a\0", 2)}),
    CaseName);
// clang-format on

// The pairs glibc's CP932 converts, but for the user-defined area (0xF040-0xF9FC).
std::vector<std::string> Cp932Pairs() {
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    std::vector<std::string> pairs;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if ((lead >= 0xA0 && lead <= 0xDF) || (lead >= 0xF0 && lead <= 0xF9)) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            char* in = pair.data();
            std::size_t in_left = pair.size();
            char out[8];
            char* to = out;
            std::size_t out_left = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &in, &in_left, &to, &out_left) == 0 && in_left == 0) {
                pairs.push_back(pair);
            }
        }
    }
    iconv_close(cd);
    return pairs;
}

TEST(NkfTable, EveryCp932CharacterOfShiftJisPassesUnchanged) {
    const std::vector<std::string> pairs = Cp932Pairs();
    // JIS X 0208, the NEC special row, the NEC-selected and the IBM extensions.
    ASSERT_GE(pairs.size(), std::size_t{7000});
    std::string text;
    for (const std::string& pair : pairs) {
        ASSERT_EQ(Hex(Convert(kA + pair + "a")), Hex(kA + pair + "a"));
        text += pair;
    }
    // Also as one page, which the quick copy takes in bulk.
    EXPECT_EQ(Convert(kA + text), kA + text);
}

TEST(NkfTable, EveryJisX0212PairOfEucJpBecomesOneGeta) {
    for (int row = 0xA1; row <= 0xFE; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            const std::string input = std::string("\xa4\xa2\x8f") + static_cast<char>(row) +
                                      static_cast<char>(cell) + "\xa4\xa2";
            ASSERT_EQ(Hex(Convert(input)), Hex(kA + "\x81\xac" + kA)) << Hex(input);
        }
    }
}

TEST(NkfHold, DecidesWithinThirtyTwoPairsOnly) {
    // 31 undecided pairs and a Shift_JIS pair: all read as Shift_JIS.
    std::string held;
    for (int i = 0; i < 31; ++i) held += "\xe4\xa2";
    EXPECT_EQ(Hex(Convert(held + kA)), Hex(held + kA));
    // 32 undecided pairs fill the hold and are read as EUC-JP before the deciding pair.
    std::string euc_read;
    for (int i = 0; i < 32; ++i) euc_read += "\xe2\xa0";
    EXPECT_EQ(Hex(Convert(held + "\xe4\xa2" + kA)), Hex(euc_read + kA));
}

TEST(NkfBuffer, ReadPushBackAppendLast) {
    CNkfBuffer buffer;
    EXPECT_EQ(buffer.GetByte(), -1);
    EXPECT_EQ(buffer.UngetByte('x'), -1);
    EXPECT_EQ(buffer.LastByte(), -1);
    const unsigned char bytes[] = {0xFF, 'a'};
    buffer.Load(bytes, sizeof bytes, true);
    EXPECT_EQ(buffer.GetByte(), 0xFF);
    EXPECT_EQ(buffer.LastByte(), 0xFF);
    EXPECT_EQ(buffer.GetByte(), 'a');
    EXPECT_EQ(buffer.GetByte(), -1);
    EXPECT_EQ(buffer.UngetByte('b'), 'b');
    EXPECT_EQ(buffer.GetByte(), 'b');
    // Loading a shorter content without reset leaves the position past it.
    buffer.Load("c", 1, false);
    EXPECT_EQ(buffer.GetByte(), -1);
    EXPECT_EQ(buffer.UngetByte('d'), -1);
    EXPECT_EQ(buffer.PutByte('e'), 'e');
    EXPECT_EQ(buffer.Written(), "ce");
}

// ---- Properties over generated input ----

// Japanese text as JIS row/cell pairs and ASCII, written in each of the three encodings.
struct Text {
    std::vector<std::pair<int, int>> items;  // (row, cell) or (0, ascii)
};

Text RandomText(std::mt19937& rng, bool first_row_low) {
    Text text;
    std::uniform_int_distribution<int> len(1, 60), kind(0, 3), row(0x21, 0x7E), cell(0x21, 0x7E),
        ascii(0x20, 0x7E);
    const int n = len(rng);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && kind(rng) == 0) {
            text.items.push_back({0, ascii(rng)});
        } else {
            int r = row(rng);
            // Starting below row 0x5F gives a first Shift_JIS lead byte of 0x81-0x9F and a
            // first EUC-JP lead of 0xA1-0xDE, so both are decided at once.
            if (i == 0 && first_row_low) r = 0x21 + r % (0x5F - 0x21);
            text.items.push_back({r, cell(rng)});
        }
    }
    return text;
}

std::string AsJis(const Text& text) {
    std::string out;
    bool kanji = false;
    for (auto [r, c] : text.items) {
        if ((r != 0) != kanji) out += r != 0 ? "\x1b$B" : "\x1b(B";
        kanji = r != 0;
        if (r != 0) out += static_cast<char>(r);
        out += static_cast<char>(c);
    }
    return out + "\x1b(B";
}

std::string AsEuc(const Text& text) {
    std::string out;
    for (auto [r, c] : text.items) {
        if (r != 0) {
            out += static_cast<char>(r | 0x80);
            out += static_cast<char>(c | 0x80);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TEST(NkfProperty, ThreeEncodingsOfOneTextAgree) {
    std::mt19937 rng(20261221);
    for (int i = 0; i < 1000; ++i) {
        const Text text = RandomText(rng, true);
        const std::string from_jis = Convert(AsJis(text));
        ASSERT_EQ(FirstInvalidSjis(from_jis), std::string::npos) << Hex(AsJis(text));
        ASSERT_EQ(Hex(Convert(AsEuc(text))), Hex(from_jis)) << Hex(AsEuc(text));
        // Shift_JIS text decided at its first lead byte passes unchanged.
        ASSERT_EQ(Hex(Convert(from_jis)), Hex(from_jis));
    }
}

// Bytes that steer the converter, so random input reaches every rule.
int SteeringByte(std::mt19937& rng) {
    static const int kBytes[] = {0x1B, '$',  '(',  'B',  'I',  'J',  '@',  0x0E, 0x0F, '\n', '\r',
                                 '^',  '_',  0x8E, 0xDE, 0xDF, 0x00, 0x20, 0x7F, 0x80, 0xA0, 0xA1,
                                 0xB6, 0xCA, 0xE0, 0xFC, 0xFF, 0x3F, 0x40, 0x8F, 0xFA, 0xFB};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kBytes) - 1);
    return kBytes[pick(rng)];
}

std::string Mutate(std::string bytes, std::mt19937& rng) {
    std::uniform_int_distribution<int> op(0, 4), any(0, 255), count(1, 6);
    for (int n = count(rng); n > 0; --n) {
        std::uniform_int_distribution<std::size_t> at(0, bytes.size());
        const std::size_t i = at(rng);
        switch (op(rng)) {
            case 0:
                bytes.insert(i, 1, static_cast<char>(any(rng)));
                break;
            case 1:
                bytes.insert(i, 1, static_cast<char>(SteeringByte(rng)));
                break;
            case 2:
                if (i < bytes.size()) bytes[i] = static_cast<char>(any(rng));
                break;
            case 3:
                if (i < bytes.size()) bytes.erase(i, 1);
                break;
            case 4:
                bytes.resize(i);
                break;
        }
    }
    return bytes;
}

std::string RandomBytes(std::mt19937& rng) {
    std::uniform_int_distribution<int> len(0, 200), any(0, 255), steer(0, 2);
    std::string bytes;
    for (int n = len(rng); n > 0; --n) {
        bytes += static_cast<char>(steer(rng) == 0 ? SteeringByte(rng) : any(rng));
    }
    return bytes;
}

// Valid text followed by half-width katakana in each encoding's own form.
std::string KanaText(std::mt19937& rng, int encoding) {
    std::uniform_int_distribution<int> kana(0xA1, 0xDF);
    std::string kanas;
    for (int i = 0; i < 8; ++i) kanas += static_cast<char>(kana(rng));
    const Text text = RandomText(rng, true);
    std::string out;
    switch (encoding) {
        case 0:  // JIS: ESC ( I and 7-bit katakana
            out = AsJis(text) + "\x1b(I";
            for (char k : kanas) out += static_cast<char>(k & 0x7F);
            return out + "\x1b(B";
        case 1:  // EUC-JP: SS2 pairs
            out = AsEuc(text);
            for (char k : kanas) out += std::string("\x8e") + k;
            return out;
        default:  // Shift_JIS: single bytes after the deciding pairs
            return Convert(AsJis(text)) + kanas;
    }
}

TEST(NkfProperty, GeneratedInputNeverYieldsInvalidShiftJis) {
    std::mt19937 rng(4);
    for (int i = 0; i < 4000; ++i) {
        std::string input;
        switch (i % 4) {
            case 0:
                input = RandomBytes(rng);
                break;
            case 1:
                input = Mutate(AsJis(RandomText(rng, false)), rng);
                break;
            case 2:
                input = Mutate(AsEuc(RandomText(rng, false)), rng);
                break;
            default:
                input = Mutate(KanaText(rng, i % 3), rng);
                break;
        }
        const std::string out = Convert(input);
        ASSERT_EQ(FirstInvalidSjis(out), std::string::npos)
            << "input " << Hex(input) << "\noutput " << Hex(out);
    }
}

// ---- Streaming ----

// Repeated past the converter's look-ahead, so that the rules run before the end and a cut
// can fall anywhere in what they read.
std::string Tiled(const std::string& bytes) {
    std::string out = bytes;
    while (!bytes.empty() && out.size() < 1024) out += bytes;
    return out;
}

std::vector<std::size_t> EveryOffset(const std::string& input) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut < input.size(); ++cut) cuts.push_back(cut);
    return cuts;
}

TEST(NkfStream, CorpusCutAnywhereEqualsWhole) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(RAKUDA_SOURCE_DIR "/fuzz/corpus/nkf")) {
        files.push_back(entry.path());
    }
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        std::ifstream stream(file, std::ios::binary);
        // With the NUL the fetch worker appends, which the end rule keeps.
        const std::string input =
            Tiled(std::string(std::istreambuf_iterator<char>(stream), {})) + '\0';
        const std::string whole = Hex(Convert(input));
        ASSERT_EQ(Hex(ConvertInPieces(input, EveryOffset(input))), whole) << file;
        for (std::size_t cut = 0; cut <= input.size(); ++cut) {
            ASSERT_EQ(Hex(ConvertInPieces(input, {cut})), whole) << file << " cut at " << cut;
        }
    }
}

TEST(NkfStream, GeneratedInputByteByByteEqualsWhole) {
    std::mt19937 rng(11);
    for (int i = 0; i < 1000; ++i) {
        const std::string input =
            Tiled(i % 2 == 0 ? RandomBytes(rng) : Mutate(KanaText(rng, i % 3), rng));
        ASSERT_EQ(Hex(ConvertInPieces(input, EveryOffset(input))), Hex(Convert(input)))
            << Hex(input);
    }
}

}  // namespace

// The encoding converter on any bytes, as the fetch worker calls it (the bytes and a NUL):
// the output is well-formed Shift_JIS whatever came in, and the same when fed in pieces.
#include "extract/nkf.h"

#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"

using extract::CNkfConverter;

namespace {

bool IsLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool IsTrail(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Every byte is ASCII, a half-width katakana or part of a lead/trail pair, and every line
// feed follows a CR, so the parser's byte scanner never pairs a byte with what follows it.
void CheckShiftJis(std::string_view out) {
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c == '\n') FUZZ_CHECK(i > 0 && out[i - 1] == '\r');
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
        FUZZ_CHECK(IsLead(c));
        FUZZ_CHECK(i + 1 < out.size() && IsTrail(static_cast<unsigned char>(out[i + 1])));
        ++i;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(fuzz::AsText(data, size));
    input.push_back('\0');
    CNkfConverter converter;
    converter.Load(input.data(), input.size());
    FUZZ_CHECK(converter.Convert() == 1);
    const std::string_view out = converter.Output().Written();
    FUZZ_CHECK(!out.empty() && out.back() == '\0');
    // A byte becomes at most a pair, and a line feed a CR LF.
    FUZZ_CHECK(out.size() <= 2 * input.size());
    CheckShiftJis(out);
    // Fed in pieces, whatever their size, the output is the same bytes.
    CNkfConverter streaming;
    std::string pieces;
    const std::size_t step = 1 + size % 61;
    for (std::size_t at = 0; at < input.size(); at += step) {
        streaming.Feed(input.data() + at, std::min(step, input.size() - at));
        pieces += streaming.Output().Written();
        streaming.ClearOutput();
    }
    streaming.Finish();
    pieces += streaming.Output().Written();
    FUZZ_CHECK(pieces == out);
    return 0;
}

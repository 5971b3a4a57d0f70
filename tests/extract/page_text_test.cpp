// Which pages are read as UTF-8 and which are converted to Shift_JIS for the parser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "extract/nkf.h"
#include "extract/page_text.h"
#include "tests/support/test_support.h"

namespace {

extract::PageText Decode(const std::string& bytes, std::string_view content_type) {
    return extract::DecodePage(extract::PageBytes(bytes), content_type);
}

// The page as a local file is read: mapped as it stands.
extract::PageText DecodeMapped(const std::string& bytes, std::string_view content_type) {
    const testing_support::TempDir dir;
    const std::filesystem::path path = dir.path() / "page.html";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened and mapped below.
    std::ofstream(path, std::ios::binary) << bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    platform::MappedFile file;
    // A POSIX mapping stays valid without its descriptor, so fd can be closed right afterwards.
    EXPECT_TRUE(file.Map(fd, bytes.size(), nullptr));
    ::close(fd);
    return extract::DecodePage(extract::PageBytes(std::move(file)), content_type);
}

const std::string kUtf8 = "<a href=x.jpg>写真</a>";
const std::string kSjis = "<a href=x.jpg>\x8E\xCA\x90\x5E</a>";
const std::string kEuc = "<a href=x.jpg>\xBC\xCC\xBF\xBF</a>";
const std::string kJis = "<a href=x.jpg>\x1B$B<L??\x1B(B</a>";

// The rows pin an order of precedence: a BOM beats the header, a header charset beats a meta tag,
// and without a usable declaration the bytes decide. Whatever is not taken as UTF-8 is expected in
// Shift_JIS.
TEST(PageText, RecognisesTheEncoding) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* content_type;
        bool utf8;
        std::string text;
    } cases[] = {
        {"bom", "\xEF\xBB\xBF" + kUtf8, "text/html; charset=Shift_JIS", true, kUtf8},
        {"header utf-8", kUtf8, "text/html; charset=UTF-8", true, kUtf8},
        {"quoted header", kUtf8, "text/html;charset=\"utf-8\"", true, kUtf8},
        {"header shift_jis", kSjis, "text/html; charset=Shift_JIS", false, kSjis},
        {"header euc-jp over meta", "<meta charset=utf-8>" + kEuc, "text/html; charset=EUC-JP",
         false, "<meta charset=utf-8>" + kSjis},
        {"meta euc-jp",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=euc-jp\">" + kEuc,
         "text/html", false,
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=euc-jp\">" + kSjis},
        {"meta utf-8", "<meta charset=\"utf-8\">" + kUtf8, "", true,
         "<meta charset=\"utf-8\">" + kUtf8},
        {"valid utf-8", kUtf8, "", true, kUtf8},
        {"unknown charset, valid utf-8", kUtf8, "text/html; charset=iso-8859-1", true, kUtf8},
        {"shift_jis bytes", kSjis, "", false, kSjis},
        {"iso-2022-jp is 7-bit but not utf-8", kJis, "", false, kSjis},
        {"late meta is no declaration", std::string(9000, ' ') + "<meta charset=euc-jp>" + kUtf8,
         "", true, std::string(9000, ' ') + "<meta charset=euc-jp>" + kUtf8},
    };
    for (const Case& c : cases) {
        const extract::PageText page = Decode(c.bytes, c.content_type);
        EXPECT_EQ(page.utf8, c.utf8) << c.name;
        EXPECT_EQ(page.text.view(), c.text) << c.name;
    }
}

TEST(PageText, TextEndsAtTheFirstNul) {
    // 8 bytes of markup, the NUL and 14 more bytes make 23. Without the explicit length the
    // constructor would stop at the NUL and leave nothing to cut.
    const std::string bytes("<p>a</p>\0<a href=x.jpg>", 23);
    EXPECT_EQ(Decode(bytes, "").text.view(), "<p>a</p>");
    EXPECT_EQ(Decode(bytes, "text/html; charset=euc-jp").text.view(), "<p>a</p>");
    EXPECT_EQ(DecodeMapped("\xEF\xBB\xBF" + bytes, "").text.view(), "<p>a</p>");
}

// What the converter makes of the whole page at once, up to the first NUL.
std::string WholeConversion(const std::string& bytes) {
    extract::CNkfConverter converter;
    converter.Load(bytes.data(), bytes.size());
    converter.Convert();
    // The view points into the converter's own buffer, so the result is copied before the
    // converter is destroyed. Without a NUL, find gives npos and substr keeps everything.
    const std::string_view out = converter.Output().Written();
    return std::string(out.substr(0, out.find('\0')));
}

// A large Shift_JIS page read as plain text on several cores comes out as the converter
// writes it, and a page with anything the converter must handle itself falls back to it,
// wherever that lies; from memory and from a mapped file alike.
TEST(PageText, LargeShiftJisPagesComeOutAsTheConverterWritesThem) {
    std::string line = "<p>" + kSjis + "\x82\xA0\x82\xA2</p>\r\n";
    std::string crlf;
    while (crlf.size() < (size_t{18} << 20)) crlf += line;
    std::string lf = crlf;
    // The converter writes a bare LF as CR LF, so this page has to grow by one byte per line and
    // come out equal to crlf.
    std::erase(lf, '\r');
    const size_t late = crlf.size() * 3 / 4;
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {{"CR LF", crlf}, {"LF", lf}};
    // The NUL needs its length given, since a string_view made from the bare literal would be
    // empty. The EUC pair BC CC also reads as two half-width katakana in Shift_JIS.
    const std::pair<const char*, std::string_view> intrusions[] = {
        {"half-width kana", "\xB6\xDE"},  // ｶﾞ becomes one full-width character
        {"broken pair", "\x82\x0A"},        {"JIS escape", "\x1B$B<L\x1B(B"},
        {"NUL", std::string_view("\0", 1)}, {"lone CR", "\r"},
        {"EUC pair", "\xBC\xCC"},
    };
    for (const auto& [name, bytes] : intrusions) {
        for (const std::string* page : {&crlf, &lf}) {
            std::string changed = *page;
            // "<" is 0x3C, below the lowest Shift_JIS trail byte 0x40, so inserting in front of
            // one never splits a character.
            changed.insert(changed.find('<', late), bytes);
            cases.push_back({name, std::move(changed)});
        }
    }
    cases.push_back({"EUC page", [&] {
                         std::string euc;
                         while (euc.size() < (size_t{6} << 20)) euc += "<p>" + kEuc + "</p>\n";
                         return euc;
                     }()});
    for (const Case& c : cases) {
        const std::string expected = WholeConversion(c.bytes);
        for (const auto decode : {Decode, DecodeMapped}) {
            // The header says Shift_JIS even for the EUC page, where the result must still match
            // what the converter makes of the bytes.
            const extract::PageText page = decode(c.bytes, "text/html; charset=shift_jis");
            EXPECT_FALSE(page.utf8);
            // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of many
            // megabytes.
            EXPECT_TRUE(page.text.view() == expected) << c.name;
        }
    }
}

}  // namespace

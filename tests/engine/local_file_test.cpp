/*
 * Checks the way from a URL to a file on disk: a display name is taken from the URL's object,
 * escapes are decoded, the name is made safe, and a free numbered path is claimed and written.
 * Decoding has to come before making safe, because it can bring forth a slash, a dot-dot name or a
 * control character. The name functions run through tables of input and expected output. Each test
 * that creates or writes a file works in a temporary folder of its own, so no state passes between
 * tests.
 */
#include "engine/local_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "engine/text_format.h"
#include "tests/support/test_support.h"

using engine::LocalFile;

namespace {

using testing_support::TempDir;

struct NameCase {
    const char* url;
    const char* host;
    const char* object;
    const char* name;
};

TEST(DisplayNameFor, FollowsTheObject) {
    // The last segment of the object decides. With a dot in it the segment stays as it is, query
    // included; without one ".html" is added. The dot in "/a.b/c" belongs to a folder and doesn't
    // count. For "/" the host stands in, its dots turned to underscores.
    const NameCase cases[] = {
        {"http://host.example.jp/", "host.example.jp", "/", "host_example_jp.html"},
        {"http://h/dir/sub/", "h", "/dir/sub/", "sub.html"},
        {"http://h/cgi/page", "h", "/cgi/page", "page.html"},
        {"http://h/a/b.zip", "h", "/a/b.zip", "b.zip"},
        {"http://h/x.cgi?f=a.zip", "h", "/x.cgi?f=a.zip", "x.cgi?f=a.zip"},
        {"http://h/a.b/c", "h", "/a.b/c", "c.html"},
        // The raw segment: made safe separately.
        {"http://h/..", "h", "/..", ".."},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(engine::DisplayNameFor(c.url, c.host, c.object), c.name) << c.url;
    }
}

TEST(MakeSafeFileName, KeepsNamesInsideTheFolder) {
    struct Case {
        std::string in, out;
        bool changed;
    };
    // With ".zip" this makes 304 bytes, expected back as 236 + 4 = 240: the cut is taken from the
    // base so that the extension survives.
    const std::string long_base(300, 'a');
    // The flag is the expected return value, true only if the name had to change. One literal is
    // split after \x01 because "b" is a hex digit and would otherwise be read into the escape.
    const Case cases[] = {
        {"b.zip", "b.zip", false},
        {"x.cgi?f=a.zip", "x.cgi?f=a.zip", false},
        {"ファイル.txt", "ファイル.txt", false},
        {"..", "_..", true},
        {".", "_.", true},
        {"", "_", true},
        {"a\x01"
         "b\x7f.txt",
         "a_b_.txt", true},
        {"a\nb.txt", "a_b.txt", true},
        {"c1\xc2\x9b\tx.txt", "c1__x.txt", true},  // a C1 control is one character
        {"a/b", "a_b", true},
        {long_base + ".zip", std::string(236, 'a') + ".zip", true},
    };
    for (const Case& c : cases) {
        std::string name = c.in;
        EXPECT_EQ(engine::MakeSafeFileName(&name), c.changed) << c.in;
        EXPECT_EQ(name, c.out);
    }
}

TEST(MakeSafeFileName, CutsLongNamesAtCharacterBoundaries) {
    std::string name;
    for (int i = 0; i < 100; ++i) name += "あ";  // three bytes each
    ASSERT_TRUE(engine::MakeSafeFileName(&name));
    EXPECT_LE(name.size(), engine::kMaxFileNameBytes);
    // The 300 bytes are cut to a byte limit, so a remainder here would mean that a character was
    // split.
    EXPECT_EQ(name.size() % 3, 0u);
    EXPECT_EQ(name.substr(0, 3), "あ");
}

TEST(DecodeFileName, DecodesUtf8OrShiftJisAndLeavesOtherBytesAlone) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The decoded bytes must be valid as a whole in one of the two encodings, or the name keeps
    // its escapes. In "caf%E9.jpg" the byte E9 opens a two-byte Shift_JIS character, but "." can't
    // be its second byte. A "%" without two hex digits stays, even beside an escape that is
    // decoded, as "%41%" shows.
    const Case cases[] = {
        {"%E5%86%99%E7%9C%9F01.jpg", "写真01.jpg"},
        {"%8E%CA%90%5E01.jpg", "写真01.jpg"},  // Shift_JIS
        {"%B1%B2.jpg", "ｱｲ.jpg"},              // half-width katakana, one byte each
        {"%FF%FE.jpg", "%FF%FE.jpg"},          // neither encoding
        {"caf%E9.jpg", "caf%E9.jpg"},          // Latin-1
        {"a%2Fb%2E.jpg", "a/b..jpg"},          // "/" is made safe afterwards
        {"%2E%2E", ".."},
        {"100%.jpg", "100%.jpg"},
        {"a%4.jpg", "a%4.jpg"},
        {"%41%", "A%"},
        {"x%20y.cgi?f=%E5%86%99", "x y.cgi?f=%E5%86%99"},  // the query stays
        {"plain.zip", "plain.zip"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::DecodeFileName(c.in), c.out) << c.in;
}

TEST(MakeSafeFileName, DecodedNamesStayInsideTheFolder) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a%2Fb.jpg", "a_b.jpg"},
        {"%2E%2E", "_.."},
        {"%0D%0Aevil.txt", "__evil.txt"},
    };
    for (const Case& c : cases) {
        std::string name = engine::DecodeFileName(c.in);
        EXPECT_TRUE(engine::MakeSafeFileName(&name)) << c.in;
        EXPECT_EQ(name, c.out);
    }
}

// The UTF-8 of a code point below U+10000.
std::string Utf8Of(uint32_t code) {
    std::string out;
    // Two bytes are enough below U+0800: 0x061C gives D8 9C. Above that it takes three: 0x202E
    // gives E2 80 AE. The code points used here start at U+061B, so there is no one-byte form.
    if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    return out + static_cast<char>(0x80 | (code & 0x3F));
}

std::string PercentEncoded(std::string_view bytes) {
    std::string out;
    // The unsigned type matters: as a negative char, 0xE2 would widen to an int that prints as
    // eight hex digits instead of two.
    for (unsigned char c : bytes) out += engine::Printf("%%%02X", c);
    return out;
}

TEST(MakeSafeFileName, FormatCharactersBecomeUnderscores) {
    // Each range's ends are replaced, their neighbours kept.
    const uint32_t replaced[] = {0x061C, 0x200B, 0x200F, 0x202A, 0x202E,
                                 0x2060, 0x2064, 0x2066, 0x2069, 0xFEFF};
    // U+2065 lies in the gap between two replaced ranges, and U+3042 is an ordinary letter.
    const uint32_t kept[] = {0x061B, 0x061D, 0x200A, 0x2010, 0x2029, 0x202F,
                             0x205F, 0x2065, 0x206A, 0xFEFE, 0x3042};
    for (uint32_t code : replaced) {
        // The character arrives once as raw bytes and once through its escapes; both ways must end
        // in the same name.
        for (const std::string& name :
             {"a" + Utf8Of(code) + "b.jpg",
              engine::DecodeFileName("a" + PercentEncoded(Utf8Of(code)) + "b.jpg")}) {
            std::string safe = name;
            EXPECT_TRUE(engine::MakeSafeFileName(&safe)) << std::hex << code;
            EXPECT_EQ(safe, "a_b.jpg") << std::hex << code;
        }
    }
    for (uint32_t code : kept) {
        std::string name = "a" + Utf8Of(code) + "b.jpg";
        EXPECT_FALSE(engine::MakeSafeFileName(&name)) << std::hex << code;
        EXPECT_EQ(name, "a" + Utf8Of(code) + "b.jpg");
    }
    // A right-to-left override would show this name as "photoexe.jpg"; an overlong form of
    // U+061C and a cut U+FEFF are no characters and stay as bytes.
    const struct {
        std::string in, out;
    } cases[] = {
        {engine::DecodeFileName("photo%E2%80%AEgpj.exe"), "photo_gpj.exe"},
        {"a\xE0\x98\x9C.txt", "a\xE0\x98\x9C.txt"},
        {"a.txt\xEF\xBB", "a.txt\xEF\xBB"},
    };
    for (const auto& c : cases) {
        std::string name = c.in;
        EXPECT_EQ(engine::MakeSafeFileName(&name), c.in != c.out) << c.in;
        EXPECT_EQ(name, c.out);
    }
}

TEST(MakeSafeFileName, NeverCutsInsideAnEscape) {
    // The padding shifts the escapes against the limit. Of the 236 bytes left beside ".zip", pad 0
    // ends two bytes into an escape, pad 1 one byte into it, and pad 2 exactly between two. The
    // base must therefore shrink to a whole number of escapes after the padding.
    for (size_t pad = 0; pad < 3; ++pad) {
        std::string name = std::string(pad, 'p');
        while (name.size() < 400) name += "%FF";
        name += ".zip";
        ASSERT_TRUE(engine::MakeSafeFileName(&name));
        const std::string base = name.substr(0, name.size() - 4);
        EXPECT_EQ((base.size() - pad) % 3, 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".zip");
    }
}

TEST(ClaimUniquePath, TakesTheFirstFreeNumber) {
    TempDir dir;
    testing_support::WriteFile(dir.path() / "b.zip", "x");
    testing_support::WriteFile(dir.path() / "b_1.zip", "x");
    std::string claimed;
    LocalFile file;
    platform::Error error;
    ASSERT_TRUE(engine::ClaimUniquePath(dir.str() + "/b.zip", &claimed, &file, &error));
    EXPECT_EQ(claimed, dir.str() + "/b_2.zip");
    // Claiming creates the file at once and hands it over open; that is what keeps the name taken.
    EXPECT_TRUE(std::filesystem::exists(claimed));
    EXPECT_TRUE(file);
    // Numbering starts at 1 without trying the plain name: "noext" is free, and still "noext_1" is
    // claimed.
    ASSERT_TRUE(engine::ClaimUniquePath(dir.str() + "/noext", &claimed, &file, &error));
    EXPECT_EQ(claimed, dir.str() + "/noext_1");
}

TEST(ClaimUniquePath, ConcurrentClaimsNeverShareAName) {
    TempDir dir;
    testing_support::WriteFile(dir.path() / "f.bin", "x");
    constexpr int kThreads = 8;
    std::vector<std::string> claimed(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread writes only its own element of a vector that was sized beforehand, so no
        // lock is needed. The index is captured by value because the loop goes on changing it.
        threads.emplace_back([&, i] {
            LocalFile file;
            platform::Error error;
            EXPECT_TRUE(engine::ClaimUniquePath(dir.str() + "/f.bin", &claimed[i], &file, &error));
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(claimed.begin(), claimed.end()).size(), size_t{kThreads});
}

TEST(ClaimUniquePath, ReportsAFolderThatCannotTakeFiles) {
    std::string claimed;
    LocalFile file;
    platform::Error error;
    // A missing folder must end the search with the system's error; no higher number could succeed
    // there.
    EXPECT_FALSE(engine::ClaimUniquePath("/nonexistent-folder/x.zip", &claimed, &file, &error));
    EXPECT_EQ(error.code, platform::ErrorCode::System);
    EXPECT_EQ(error.system, ENOENT);
}

TEST(LocalFile, RewindToTheFileSizeWritesAtTheEnd) {
    TempDir dir;
    std::string path = dir.str() + "/f";
    testing_support::WriteFile(path, "head");
    LocalFile file;
    platform::Error error;
    ASSERT_TRUE(engine::OpenExistingLocalFile(path, &file, &error));
    // Opening leaves the position at the start, so without this step "tail" would overwrite
    // "head".
    ASSERT_TRUE(engine::RewindLocalFile(file.get(), 4, &error));
    ASSERT_TRUE(engine::WriteLocalFile(file.get(), "tail", 4, &error));
    file.reset();
    EXPECT_EQ(testing_support::ReadFile(path), "headtail");
}

TEST(LocalFile, RewindShortensToTheStartPosition) {
    TempDir dir;
    std::string path = dir.str() + "/f";
    testing_support::WriteFile(path, std::string(5000, 'o'));
    LocalFile file;
    platform::Error error;
    ASSERT_TRUE(engine::OpenExistingLocalFile(path, &file, &error));
    ASSERT_TRUE(engine::WriteLocalFile(file.get(), "ab", 2, &error));  // a failed first try
    // Cuts the last 904 of the 5000 bytes and moves the position to 4096. Without the cut, 901 old
    // bytes would follow "new". The "ab" before the start position stays.
    ASSERT_TRUE(engine::RewindLocalFile(file.get(), 4096, &error));
    ASSERT_TRUE(engine::WriteLocalFile(file.get(), "new", 3, &error));
    file.reset();
    std::string bytes = testing_support::ReadFile(path);
    EXPECT_EQ(bytes, "ab" + std::string(4094, 'o') + "new");
}

// A write beyond what the file may hold (a file size limit in place of a full disk) tells
// the system's number.
TEST(LocalFile, AWriteTheSystemRefusesSaysWhy) {
    TempDir dir;
    LocalFile file;
    platform::Error error;
    ASSERT_TRUE(engine::CreateLocalFile(dir.str() + "/f", false, &file, &error));
    const std::string block(8192, 'x');
    {
        testing_support::ScopedFileSizeLimit limit(4096);
        // The refusal may come from the write or, if the bytes were buffered, only from the flush.
        // Either one satisfies the check, and the flush is skipped after a failed write, so the
        // error is that of the first failure.
        EXPECT_FALSE(engine::WriteLocalFile(file.get(), block.data(), block.size(), &error) &&
                     engine::FlushLocalFile(file.get(), &error));
    }
    EXPECT_EQ(error.code, platform::ErrorCode::System);
    EXPECT_EQ(error.system, EFBIG);
}

TEST(LocalFile, ExclusiveCreateRefusesAnExistingFile) {
    TempDir dir;
    std::string path = dir.str() + "/f";
    testing_support::WriteFile(path, "keep");
    LocalFile file;
    platform::Error error;
    EXPECT_FALSE(engine::CreateLocalFile(path, true, &file, &error));
    EXPECT_EQ(error.code, platform::ErrorCode::System);
    EXPECT_EQ(error.system, EEXIST);
    // The refused create must not have emptied the file either.
    EXPECT_EQ(testing_support::ReadFile(path), "keep");
}

}  // namespace

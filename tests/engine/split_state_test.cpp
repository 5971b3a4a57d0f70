#include "engine/split_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/split_file.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::ByteRange;
using engine::SplitRecord;
using Part = engine::SplitFile::Part;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(SplitRanges, MergeAndMissing) {
    struct Case {
        std::vector<ByteRange> start;
        ByteRange added;
        std::vector<ByteRange> merged;
        std::vector<ByteRange> missing;  // of [0, 100)
    };
    const Case cases[] = {
        {{}, {10, 20}, {{10, 20}}, {{0, 10}, {20, 100}}},
        {{{10, 20}}, {20, 30}, {{10, 30}}, {{0, 10}, {30, 100}}},  // touching ranges merge
        {{{10, 20}, {40, 50}}, {15, 45}, {{10, 50}}, {{0, 10}, {50, 100}}},
        {{{10, 20}, {40, 50}},
         {25, 30},
         {{10, 20}, {25, 30}, {40, 50}},
         {{0, 10}, {20, 25}, {30, 40}, {50, 100}}},
        {{{10, 20}}, {0, 100}, {{0, 100}}, {}},
        {{{10, 20}}, {5, 5}, {{10, 20}}, {{0, 10}, {20, 100}}},  // an empty range adds nothing
    };
    for (const Case& c : cases) {
        std::vector<ByteRange> ranges = c.start;
        engine::AddRange(&ranges, c.added);
        EXPECT_EQ(ranges, c.merged) << c.added.begin << "-" << c.added.end;
        EXPECT_EQ(engine::MissingRanges(ranges, 100), c.missing) << c.added.begin;
    }
}

SplitRecord SampleRecord() {
    return {{1 << 30, "\"abc\"", "Sun, 03 Jan 2027 10:00:00 GMT"}, {{0, 4096}, {1 << 20, 3 << 20}}};
}

TEST(SplitRecordBytes, OnlyAWholeRecordDecodes) {
    const SplitRecord record = SampleRecord();
    const std::string bytes = engine::EncodeSplitRecord(record);
    const auto decoded = engine::DecodeSplitRecord(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->version, record.version);
    EXPECT_EQ(decoded->done, record.done);
    // What a torn write or a changed byte leaves is never taken for a record.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(engine::DecodeSplitRecord(bytes.substr(0, length))) << length;
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        EXPECT_FALSE(engine::DecodeSplitRecord(flipped)) << at;
    }
    EXPECT_FALSE(engine::DecodeSplitRecord(bytes + "x"));
    // Ranges outside the file or overlapping are refused even with a right checksum.
    for (const std::vector<ByteRange>& done :
         {std::vector<ByteRange>{{0, (1 << 30) + 1}}, std::vector<ByteRange>{{0, 10}, {5, 20}},
          std::vector<ByteRange>{{10, 10}}}) {
        SplitRecord bad = record;
        bad.done = done;
        EXPECT_FALSE(engine::DecodeSplitRecord(engine::EncodeSplitRecord(bad)));
    }
}

TEST(SplitRecordFile, PrivateAndNeverThroughALink) {
    TempDir dir, elsewhere;
    const std::string path = (dir.path() / "big.bin.rkpart").string();
    const fs::path victim = elsewhere.path() / "victim";
    struct Case {
        const char* name;
        const char* link;  // a link to the victim planted under this name first
    };
    const Case cases[] = {{"no link", nullptr},
                          {"the record's name", "big.bin.rkpart"},
                          {"the temporary name", "big.bin.rkpart.new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        WriteFile(victim, "victim");
        if (c.link) fs::create_symlink(victim, dir.path() / c.link);
        ASSERT_TRUE(engine::WriteSplitRecord(path, SampleRecord(), nullptr));
        EXPECT_EQ(ReadFile(victim), "victim");
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".new")));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_TRUE(engine::ReadSplitRecord(path));
    }
    // A record reached through a link is not this file's.
    const fs::path linked = dir.path() / "other.bin.rkpart";
    fs::create_symlink(path, linked);
    EXPECT_FALSE(engine::ReadSplitRecord(linked.string()));
    engine::RemoveSplitRecord(linked.string());
    EXPECT_TRUE(fs::exists(path));  // the link went, not its target
    EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
}

// Which parts connections get from a file of 8 MiB as they come and go.
TEST(SplitFileParts, FreeRangesFirstThenHalvesOfTheLargestRest) {
    constexpr int64_t kMiB = 1 << 20;
    TempDir dir;
    const std::string data = (dir.path() / "f").string();
    WriteFile(data, "");
    const int fd = ::open(data.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 8 * kMiB), 0);
    SplitRecord record{{8 * kMiB, "", ""}, {{0, kMiB}}};
    engine::SplitFile file("http://h/f", data + ".rkpart", fd, record);
    const auto first = file.Take(nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Part{first->id, kMiB, 8 * kMiB}));  // the missing bytes, as one range
    const auto second = file.Take(nullptr);                // the second half of the first's rest
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (Part{second->id, kMiB * 9 / 2, 8 * kMiB}));
    const auto third = file.Take(nullptr);  // of the first again: the earlier of equal rests
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, (Part{third->id, kMiB * 11 / 4, kMiB * 9 / 2}));
    EXPECT_FALSE(file.Take(nullptr));  // three connections at most
    // The first part now ends where the third begins: the bytes beyond are not its own.
    const std::string block(kMiB * 7 / 4 + 10, 'x');
    size_t taken = 0;
    EXPECT_EQ(file.Write(*first, block.data(), block.size(), &taken, nullptr),
              engine::SplitFile::Wrote::PartEnded);
    EXPECT_EQ(static_cast<int64_t>(taken), kMiB * 7 / 4);
    file.Release(*first);
    const auto fourth = file.Take(nullptr);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(*fourth, (Part{fourth->id, kMiB * 25 / 4, 8 * kMiB}));
    // What a released connection did not fetch is free again, before any rest is split.
    file.Release(*second);
    const auto again = file.Take(nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (Part{again->id, kMiB * 9 / 2, kMiB * 25 / 4}));
    EXPECT_EQ(file.DoneBytes(), kMiB * 11 / 4);
    EXPECT_FALSE(file.Complete());
}

}  // namespace

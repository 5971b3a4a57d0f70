/*
 * Checks the steps of resuming one by one, with no worker and no server: choosing an offset from
 * the local size, parsing a stated length, judging whether an answer continues at the offset, and
 * opening the local file. The state that DecideResume returns goes on to OpenForResume, which
 * fills in the head bytes or withdraws the candidate when the file has become too short. Answers
 * are canned objects, so the judging needs only a status and headers.
 */
#include "engine/resume.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/local_file.h"
#include "tests/support/test_support.h"

using engine::LocalFile;

namespace {

// The offset is the size rounded down to a multiple of 2048: 5000 gives 2 * 2048 = 4096, and 4096
// stays as it is. Below one block there is nothing to resume and both numbers are 0. The 3 GiB
// case does not fit a signed 32-bit offset.
TEST(DecideResume, ContinuesFromTheLastWholeBlock) {
    struct Case {
        int64_t size;
        bool candidate;
        int64_t offset, check;
    };
    const int64_t three_gib = int64_t{3} << 30;
    const Case cases[] = {
        {0, false, 0, 0},        {2047, false, 0, 0},     {2048, true, 2048, 512},
        {4096, true, 4096, 512}, {5000, true, 4096, 512}, {three_gib + 5, true, three_gib, 512},
    };
    for (const Case& c : cases) {
        engine::ResumeState state = engine::DecideResume(c.size);
        EXPECT_EQ(state.candidate, c.candidate) << c.size;
        EXPECT_EQ(state.offset, c.offset) << c.size;
        EXPECT_EQ(state.check_length, c.check) << c.size;
    }
}

// Blanks around the number are accepted, but a sign, trailing letters or an empty text give no
// value rather than a partial one. A missing header also gives none. 5368709120 is 5 GiB, more
// than 32 bits hold.
TEST(ParseContentLength, ReadsDecimalSizesOfAnyWidth) {
    const std::pair<std::optional<std::string>, std::optional<int64_t>> cases[] = {
        {"5000", 5000},
        {" 12 ", 12},
        {"5368709120", int64_t{5368709120}},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(engine::ParseContentLength(text), value) << text.value_or("(none)");
    }
}

// A finished answer with a status and headers.
class CannedAnswer : public engine::inet::HttpRequest {
public:
    CannedAnswer(int status, std::map<std::string, std::string> headers)
        : status_(status), headers_(std::move(headers)) {}
    int64_t Read(char*, size_t, platform::Error*) override { return 0; }
    void Abort() override {}
    void AddHeaders(std::string_view, bool) override {}
    bool Send(platform::Error*) override { return true; }
    int StatusCode() const override { return status_; }
    std::optional<std::string> Header(std::string_view name) const override {
        auto it = headers_.find(std::string(name));
        if (it == headers_.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> SentHeaders() const override { return {}; }

private:
    int status_;
    std::map<std::string, std::string> headers_;
};

// Both conditions must hold: status 206 and a range whose first byte is the offset. The unit's
// letter case does not matter, and a range of "*" names no first byte, so it cannot match.
TEST(ServesRangeFrom, OnlyAPartialAnswerFromTheOffset) {
    struct Case {
        int status;
        const char* range;  // nullptr: no Content-Range
        int64_t offset;
        bool served;
    };
    const Case cases[] = {
        {206, "bytes 4096-4999/5000", 4096, true},
        {206, "BYTES 4096-4999/5000", 4096, true},
        {206, "bytes 0-511/5000", 0, true},
        {200, "bytes 4096-4999/5000", 4096, false},  // the whole file after all
        {206, "bytes 0-4999/5000", 4096, false},     // a range that starts elsewhere
        {206, nullptr, 4096, false},
        {206, "bytes */5000", 4096, false},
        {206, "bytes 3221225472-3221225999/3221226000", int64_t{3221225472}, true},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> headers;
        if (c.range) headers["Content-Range"] = c.range;
        CannedAnswer answer(c.status, headers);
        EXPECT_EQ(engine::ServesRangeFrom(answer, c.offset), c.served)
            << c.status << " " << (c.range ? c.range : "(none)");
    }
}

TEST(OpenForResume, ReadsTheHeadWithoutTruncating) {
    testing_support::TempDir dir;
    std::string path = dir.str() + "/f";
    std::string bytes;
    // The pattern repeats every 251 bytes, so a head read from offset 4096 would begin with 80
    // instead of 0.
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 251);
    testing_support::WriteFile(path, bytes);
    engine::ResumeState state = engine::DecideResume(5000);
    LocalFile file;
    platform::Error error;
    ASSERT_TRUE(engine::OpenForResume(path, &state, &file, &error)) << error.detail;
    EXPECT_TRUE(state.candidate);
    EXPECT_EQ(state.head, bytes.substr(0, 512));
    // The file is let go before it is read back, and must still have its full length.
    file.reset();
    EXPECT_EQ(testing_support::ReadFile(path), bytes);
}

// The state speaks of 5000 bytes but the file has 5, fewer than the 512 of the head. That is no
// error: the call succeeds and takes the candidate back, so the caller goes on with a fresh
// download from offset 0.
TEST(OpenForResume, AFileThatShrankIsStartedAfresh) {
    testing_support::TempDir dir;
    std::string path = dir.str() + "/f";
    testing_support::WriteFile(path, "short");
    engine::ResumeState state = engine::DecideResume(5000);  // decided before it shrank
    LocalFile file;
    platform::Error error;
    ASSERT_TRUE(engine::OpenForResume(path, &state, &file, &error)) << error.detail;
    EXPECT_FALSE(state.candidate);
    EXPECT_EQ(state.offset, 0);
    // Open for the fresh download, whose first bytes replace the old ones.
    ASSERT_TRUE(file);
    file.reset();
    // Opening alone does not empty the file; the old text is still there.
    EXPECT_EQ(testing_support::ReadFile(path), "short");
}

}  // namespace

#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

class MappedFileTest : public ::testing::Test {
protected:
    // A file of three pages, "a", "b" and "c" each.
    void SetUp() override {
        page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        path_ = dir_.path() / "page.html";
        std::ofstream(path_, std::ios::binary)
            << std::string(page_, 'a') << std::string(page_, 'b') << std::string(page_, 'c');
        fd_ = ::open(path_.c_str(), O_RDWR);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { ::close(fd_); }

    testing_support::TempDir dir_;
    std::filesystem::path path_;
    size_t page_ = 0;
    int fd_ = -1;
};

TEST_F(MappedFileTest, ReadsTheFileAndWritesOnlyItsOwnView) {
    platform::MappedFile file;
    ASSERT_TRUE(file.Map(fd_, 3 * page_, nullptr));
    ::close(fd_);
    fd_ = ::open(path_.c_str(), O_RDONLY);
    EXPECT_EQ(file.data()[0], 'a');
    EXPECT_EQ(file.data()[3 * page_ - 1], 'c');
    file.data()[0] = 'x';
    std::string first;
    std::ifstream(path_) >> first;
    EXPECT_EQ(first[0], 'a');

    platform::MappedFile moved = std::move(file);
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(moved.data()[0], 'x');
}

// Another program cuts the file short while it is mapped: the lost pages read as zeros and
// can still be written, where they would raise a bus error.
TEST_F(MappedFileTest, FileCutShortReadsAsZeros) {
    platform::MappedFile file;
    ASSERT_TRUE(file.Map(fd_, 3 * page_, nullptr));
    ASSERT_EQ(::ftruncate(fd_, static_cast<off_t>(page_)), 0);
    EXPECT_EQ(file.data()[0], 'a');
    EXPECT_EQ(file.data()[page_], '\0');
    EXPECT_EQ(file.data()[3 * page_ - 1], '\0');
    file.data()[2 * page_] = 'z';
    EXPECT_EQ(file.data()[2 * page_], 'z');
}

// A descriptor the system cannot map (a pipe) says why, and leaves the mapping empty.
TEST_F(MappedFileTest, ARefusedMappingTellsTheSystemsNumber) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    platform::MappedFile file;
    platform::Error error;
    EXPECT_FALSE(file.Map(pipe_ends[0], page_, &error));
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    EXPECT_EQ(error.code, platform::ErrorCode::System);
    EXPECT_EQ(error.system, ENODEV);
    EXPECT_FALSE(error.detail.empty());
    EXPECT_TRUE(file.empty());
}

TEST_F(MappedFileTest, OtherBusErrorsStillEndTheProgram) {
    platform::MappedFile file;
    ASSERT_TRUE(file.Map(fd_, 3 * page_, nullptr));
    // By the signal, or by the handler that was there before (a sanitizer's report).
    EXPECT_DEATH(std::raise(SIGBUS), "");
}

}  // namespace

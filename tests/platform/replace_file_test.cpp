#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedFileSizeLimit;
using testing_support::TempDir;
using testing_support::WriteFile;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFile, TheNewFileTakesTheNameWholeOrNotAtAll) {
    TempDir dir;
    const std::string path = dir.str() + "/jar.txt";
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    platform::Error error;
    ASSERT_TRUE(platform::ReplaceFile(path, "new", 0600, &error));
    EXPECT_EQ(ReadFile(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A full disk: the write fails, the old file stays and nothing else is left.
    {
        ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(platform::ReplaceFile(path, std::string(8192, 'x'), 0600, &error));
        EXPECT_EQ(error.code, platform::ErrorCode::System);
        EXPECT_EQ(error.system, EFBIG);
    }
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"jar.txt"});

    // A link is replaced by the file; what it pointed to is not written.
    const std::string target = dir.str() + "/target.txt";
    WriteFile(target, "target");
    fs::remove(path);
    fs::create_symlink(target, path);
    ASSERT_TRUE(platform::ReplaceFile(path, "through?", 0600, &error));
    EXPECT_EQ(ReadFile(target), "target");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(ReadFile(path), "through?");

    // No folder to write into: the system's number tells why.
    EXPECT_FALSE(platform::ReplaceFile(dir.str() + "/missing/jar.txt", "x", 0600, &error));
    EXPECT_EQ(error.system, ENOENT);
}

}  // namespace

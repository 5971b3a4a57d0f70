/*
 * Pins down which cookie files engine::ReadCookieFile accepts: regular files of the user's own
 * that give others neither read nor write access. The tests change mode and owner of real files in
 * a temporary directory, and check each refusal by its result and its message.
 */
#include "engine/cookie_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// The text is compared whole after reading, so the tabs and the final newline must come through
// unchanged.
constexpr char kLine[] = "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret\n";

TEST(ReadCookieFile, OnlyTheUsersOwnPrivateFileIsRead) {
    TempDir dir;
    const std::string file = dir.str() + "/cookies.txt";
    WriteFile(file, kLine);
    struct Case {
        mode_t mode;
        const char* message;  // nullptr: read
    };
    // Group access in 0640 is accepted. For others, the read bit (0644) or the write bit (0602)
    // alone is enough to refuse.
    const Case cases[] = {
        {0600, nullptr},
        {0640, nullptr},
        {0644, "は他のユーザーも読み書きできるため使いません"},
        {0602, "は他のユーザーも読み書きできるため使いません"},
    };
    for (const Case& c : cases) {
        // The mode is set explicitly because the one a new file gets depends on the umask.
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        std::string text;
        platform::Error error;
        EXPECT_EQ(engine::ReadCookieFile(file, &text, &error), c.message == nullptr) << c.mode;
        if (c.message) {
            EXPECT_NE(error.detail.find(c.message), std::string::npos) << error.detail;
            EXPECT_NE(error.detail.find(file), std::string::npos) << error.detail;
            EXPECT_EQ(error.code, platform::ErrorCode::Format);
        } else {
            EXPECT_EQ(text, kLine);
        }
    }
    std::string text;
    platform::Error error;
    EXPECT_FALSE(engine::ReadCookieFile(dir.str() + "/missing.txt", &text, &error));
    EXPECT_NE(error.detail.find("クッキーファイルが読めません"), std::string::npos) << error.detail;
    EXPECT_EQ(error.code, platform::ErrorCode::System);
    EXPECT_EQ(error.system, ENOENT);
    // The error object still holds the text of the missing file, so this also checks that a new
    // failure replaces the old detail.
    EXPECT_FALSE(engine::ReadCookieFile(dir.str(), &text, &error));
    EXPECT_NE(error.detail.find("通常のファイルではない"), std::string::npos) << error.detail;
}

TEST(ReadCookieFile, AnotherUsersFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    TempDir dir;
    const std::string file = dir.str() + "/cookies.txt";
    WriteFile(file, kLine);
    // With a private mode, the owner is the only thing left to refuse the file for.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // Root can still open the file after this, so the refusal must come from the ownership check
    // and not from a failed open.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    std::string text;
    platform::Error error;
    EXPECT_FALSE(engine::ReadCookieFile(file, &text, &error));
    EXPECT_NE(error.detail.find("自分のファイルではない"), std::string::npos) << error.detail;
}

}  // namespace

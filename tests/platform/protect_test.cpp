/*
 * Checks that protected strings can be read back under the key that made them and not under
 * another, and that the key file is private, is not overwritten and is shared by racing processes.
 * Each test holds a TempHome while it works, and a new home means a new key.
 */
#include "platform/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/xdg.h"
#include "tests/support/test_support.h"

namespace {

std::string KeyFile() {
    return platform::AppConfigDir() + "/secret.key";
}

TEST(Protect, RoundTripHidesTheClearText) {
    testing_support::TempHome home;
    // The length 3 keeps the NUL inside the last string; without it the string would end after
    // "a".
    for (std::string clear :
         {std::string("secret"), std::string("パスワード"), std::string("a\0b", 3)}) {
        std::string protected_value = platform::ProtectString(clear);
        EXPECT_TRUE(platform::IsProtected(protected_value));
        EXPECT_EQ(protected_value.find(clear), std::string::npos);
        EXPECT_NE(platform::ProtectString(clear), protected_value);  // a fresh nonce each time
        EXPECT_EQ(platform::UnprotectString(protected_value), clear);
    }
    EXPECT_EQ(platform::ProtectString(""), "");
}

TEST(Protect, KeyFileIsPrivate) {
    testing_support::TempHome home;
    ASSERT_FALSE(platform::ProtectString("x").empty());
    struct stat st {};
    ASSERT_EQ(stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST(Protect, PlainValuesPassAndForeignOrBrokenValuesReadEmpty) {
    std::string foreign;
    {
        testing_support::TempHome other_user;
        foreign = platform::ProtectString("secret");
    }
    testing_support::TempHome home;
    std::string own = platform::ProtectString("secret");
    std::string tampered = own;
    // Swaps one character for A, or for B if it was A already, so the value is sure to differ
    // while its length stays the same.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"plain password", "plain password"},  // stored by earlier versions
        {"", ""},
        {foreign, ""},  // another user's key
        {tampered, ""},
        {std::string(platform::kProtectedPrefix) + "not base64!", ""},
        {std::string(platform::kProtectedPrefix) + "AAAA", ""},  // too short
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::UnprotectString(c.value), c.expected) << c.value;
}

TEST(Protect, ExistingKeyIsNeverReplaced) {
    testing_support::TempHome home;
    // Five bytes cannot be the 32-byte key. Protecting must then fail with an empty string,
    // because values made under a replaced key would become unreadable.
    testing_support::WriteFile(KeyFile(), "short");
    EXPECT_EQ(platform::ProtectString("x"), "");
    EXPECT_EQ(testing_support::ReadFile(KeyFile()), "short");
}

// Two processes that both find no key must end with the same one.
TEST(Protect, RacingProcessesShareOneKey) {
    testing_support::TempHome home;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string value = platform::ProtectString("shared") + "\n";
            (void)!write(fds[1], value.data(), value.size());
            // _exit leaves without running destructors, so the child neither tears down the
            // TempHome still in use nor goes on to later tests.
            _exit(0);
        }
    }
    // The parent has to close its own write end, or the read loop would never reach end of file.
    close(fds[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(fds[0]);
    size_t newline = out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(platform::UnprotectString(out.substr(0, newline)), "shared");
    // Takes what lies between the first newline and the final one. For "abc\ndefg\n" the size is 9
    // and newline is 3, so 9 - 3 - 2 = 4 characters are taken from index 4.
    EXPECT_EQ(platform::UnprotectString(out.substr(newline + 1, out.size() - newline - 2)),
              "shared");
}

}  // namespace

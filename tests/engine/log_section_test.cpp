/*
 * Checks a text store that appends to a file without a name and gives the text back in chunks or
 * as one string. Restart picks the place: the given folder, else the runtime folder, else memory.
 * As such a file can't be found by listing its folder, the tests look for it among the process's
 * open descriptors.
 */
#include "engine/log_section.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

using engine::LogSection;

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The descriptors of this process open on a file of `folder`, as "/proc/self/fd/N".
std::vector<std::string> OpenFilesIn(const fs::path& folder) {
    std::vector<std::string> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        // The link of a nameless file still shows a path in its folder, so comparing the parent is
        // enough. A descriptor that can't be read, perhaps closed since the listing, is passed
        // over.
        if (!error && target.parent_path() == folder) open.push_back(entry.path().string());
    }
    return open;
}

std::string Text(size_t size) {
    std::string text(size, '\0');
    // The shift by one letter every 97 bytes breaks the 26-byte period, so a lost or swapped piece
    // shows: byte 97 is "e" where the plain pattern has "d".
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 97) % 26);
    return text;
}

// The whole text as Read hands it on.
std::string ReadBack(const LogSection& section) {
    std::string text;
    EXPECT_EQ(section.Read([&](std::string_view chunk) {
        text += chunk;
        return 0;
    }),
              0);
    return text;
}

TEST(LogSection, TextOfAnySizeGoesToOnePrivateUnnamedFileAndReadsBackWhole) {
    struct Case {
        size_t size, piece;
    };
    // Most sizes are no multiple of their piece, so the last append is short: 200000 goes in as
    // 70000, 70000 and 60000. Size 0 appends nothing and still expects a file, made by Restart.
    const Case cases[] = {{0, 1},         {1, 1},       {16383, 100},
                          {16384, 16384}, {300007, 89}, {200000, 70000}};
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string text = Text(c.size);
        {
            LogSection section;
            section.Restart(folder.str() + "/");
            section.Restart(folder.str() + "/");  // the first file goes with the second start
            for (size_t at = 0; at < text.size(); at += c.piece)
                section += text.substr(at, c.piece);
            EXPECT_TRUE(section.in_file());
            EXPECT_EQ(ReadBack(section), text);
            EXPECT_EQ(section.text(), text);
            EXPECT_TRUE(fs::is_empty(folder.path()));  // no name, ever
            const std::vector<std::string> open = OpenFilesIn(folder.path());
            ASSERT_EQ(open.size(), 1u);
            struct stat st {};
            ASSERT_EQ(::stat(open[0].c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            // No links means that the space is freed once the descriptor closes.
            EXPECT_EQ(st.st_nlink, 0u);
            section = "replaced";
            EXPECT_EQ(section, "replaced");
        }
        EXPECT_TRUE(OpenFilesIn(folder.path()).empty());
    }
}

TEST(LogSection, FallsBackToTheRuntimeFolderThenToMemory) {
    TempDir runtime;
    const std::string missing = runtime.str() + "/missing/";
    const std::string text = Text(100000);
    for (const bool runtime_usable : {true, false}) {
        SCOPED_TRACE(runtime_usable);
        // Set before Restart, which chooses the place. In the second round both folders are
        // missing, which leaves memory.
        ScopedEnv env("XDG_RUNTIME_DIR", runtime_usable ? runtime.str() : missing);
        LogSection section;
        section.Restart(missing);
        section += text;
        EXPECT_EQ(section.in_file(), runtime_usable);
        EXPECT_EQ(OpenFilesIn(runtime.path()).size(), runtime_usable ? 1u : 0u);
        EXPECT_EQ(section.text(), text);
        EXPECT_TRUE(fs::is_empty(runtime.path()));
    }
}

TEST(LogSection, AFileThatTakesNoMoreKeepsTheRestInMemory) {
    TempDir folder;
    const std::string text = Text(200000);
    LogSection section;
    section.Restart(folder.str() + "/");
    {
        // At most 40 of the 200 pieces fit into the file.
        testing_support::ScopedFileSizeLimit full(40000);
        for (size_t at = 0; at < text.size(); at += 1000) section += text.substr(at, 1000);
    }
    // The limit is lifted by now, but "end" must still follow the part held in memory; in the file
    // it would come before it.
    section += "end";
    EXPECT_EQ(section.text(), text + "end");
}

}  // namespace

/*
 * Checks a persistent key/value store, organised as a Windows-style registry and kept in an SQLite
 * file, through its public calls. The fixture sets up a temporary home and takes the store's
 * default path; tests then open the file there, write keys and values, and read them back,
 * sometimes after closing and reopening it to prove the data reached the disk. Later tests cover
 * nested transactions, writes refused for lack of room, two processes sharing one file, and files
 * that cannot be opened as a store. A transaction object rolls back when it goes out of scope
 * uncommitted, so the inner braces in these tests decide what is kept.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/support/test_support.h"

namespace {

using platform::Hive;
using platform::Registry;
using platform::RegValue;
using testing_support::ReadFile;
using testing_support::ScopedFileSizeLimit;
using testing_support::WriteFile;
namespace fs = std::filesystem;

constexpr Hive kCU = Hive::CurrentUser;

class RegistryTest : public ::testing::Test {
protected:
    // The expectation is non-fatal, since a fatal one needs a void function, so a failed open is
    // recorded with its message and the caller still receives the null pointer.
    std::unique_ptr<Registry> OpenStore() {
        platform::Error error;
        auto registry = Registry::Open(path_, &error);
        EXPECT_TRUE(registry) << error.detail;
        return registry;
    }

    testing_support::TempHome home_;
    // Members are initialised in declaration order, so the default path is asked for only once
    // home_ has been set up. Keep this member below home_.
    std::string path_ = Registry::DefaultPath();
};

// Keeps the order of the input, so comparing the result also checks the order of enumeration.
std::vector<std::string> Names(const std::vector<RegValue>& values) {
    std::vector<std::string> names;
    for (const auto& v : values) names.push_back(v.name);
    return names;
}

TEST_F(RegistryTest, ValuesKeepTheirKindAndCreateTheirKeyPath) {
    auto reg = OpenStore();
    // None of these keys exist yet, so the write has to make the whole path. The negative number
    // checks that the sign survives storage.
    ASSERT_TRUE(reg->SetInt(kCU, "Software\\Kaze\\Rakuda\\Settings", "DLThreadNum", -7));
    ASSERT_TRUE(reg->SetString(kCU, "Software\\Kaze\\Rakuda\\Settings", "SaveDirectory",
                               "/home/ユーザー/"));
    // An empty name is a value of its own, stored beside the named ones, and it belongs to Rakuda
    // itself rather than to Settings below it.
    ASSERT_TRUE(reg->SetString(kCU, "Software\\Kaze\\Rakuda", "", "既定値"));

    EXPECT_TRUE(reg->KeyExists(kCU, "Software\\Kaze"));
    EXPECT_EQ(reg->SubKeys(kCU, "Software\\Kaze"), std::vector<std::string>{"Rakuda"});
    // Hives are separate trees: a path made under one does not appear under another.
    EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, "Software\\Kaze"));

    auto dword = reg->GetValue(kCU, "Software\\Kaze\\Rakuda\\Settings", "DLThreadNum");
    ASSERT_TRUE(dword);
    EXPECT_EQ(dword->kind, RegValue::Kind::Dword);
    EXPECT_EQ(dword->dword, -7);
    EXPECT_EQ(reg->GetString(kCU, "Software\\Kaze\\Rakuda\\Settings", "SaveDirectory", "x"),
              "/home/ユーザー/");
    EXPECT_EQ(reg->GetString(kCU, "Software\\Kaze\\Rakuda", "", "x"), "既定値");

    // A value written again with the other kind changes kind.
    ASSERT_TRUE(reg->SetString(kCU, "Software\\Kaze\\Rakuda\\Settings", "DLThreadNum", "3"));
    // The value now holds the string "3". An integer read does not parse it but treats the wrong
    // kind like a missing value, so the default 99 comes back.
    EXPECT_EQ(reg->GetInt(kCU, "Software\\Kaze\\Rakuda\\Settings", "DLThreadNum", 99), 99);

    // Closes the first store before opening the second, so the next read must come from the file
    // and not from anything the old object held.
    reg.reset();
    auto again = OpenStore();
    EXPECT_EQ(again->GetString(kCU, "Software\\Kaze\\Rakuda\\Settings", "DLThreadNum", ""), "3");
}

TEST_F(RegistryTest, ReadWithDefault) {
    auto reg = OpenStore();
    ASSERT_TRUE(reg->SetInt(kCU, "K", "int", 5));
    ASSERT_TRUE(reg->SetString(kCU, "K", "str", "text"));
    // Three ways for an integer read to find nothing: no such key, no such value, and a value of
    // the other kind.
    struct Case {
        const char* key;
        const char* name;
    } cases[] = {{"Missing", "int"}, {"K", "missing"}, {"K", "str"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "/" + c.name);
        // The default is the smallest int, which must come back unchanged. It is written as a
        // subtraction because 2147483648 does not fit in an int.
        EXPECT_EQ(reg->GetInt(kCU, c.key, c.name, -2147483647 - 1), -2147483647 - 1);
    }
    EXPECT_EQ(reg->GetString(kCU, "K", "int", "def"), "def");
    EXPECT_EQ(reg->GetString(kCU, "K", "missing", "def"), "def");
    EXPECT_FALSE(reg->GetValue(kCU, "Missing", "int"));
}

TEST_F(RegistryTest, NamesMatchWithoutAsciiCaseAndKeepTheFirstSpelling) {
    auto reg = OpenStore();
    ASSERT_TRUE(reg->SetInt(kCU, "Software\\Kaze\\Rakuda", "RegVer", 1));
    // Differs from the line before only in case, so it must overwrite the 1 with 2 and add neither
    // a key nor a value. The listings below still show the spelling written first.
    ASSERT_TRUE(reg->SetInt(kCU, "SOFTWARE\\kaze\\RAKUDA", "REGVER", 2));
    EXPECT_EQ(reg->GetInt(kCU, "software\\KAZE\\rakuda", "regver", 0), 2);
    EXPECT_EQ(reg->SubKeys(kCU, ""), std::vector<std::string>{"Software"});
    EXPECT_EQ(Names(reg->Values(kCU, "Software\\Kaze\\Rakuda")),
              std::vector<std::string>{"RegVer"});

    // Only ASCII letters fold: other bytes (UTF-8 here) are distinct names.
    struct Case {
        const char* a;
        const char* b;
    } distinct[] = {{"Ä", "ä"}, {"Ａ", "ａ"}, {"Title", "Title "}};
    // Both names go into the same key with different numbers. If they were folded together, the
    // second write would replace the first and reading the first name would give 2 instead of 1.
    for (const auto& c : distinct) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        ASSERT_TRUE(reg->SetInt(kCU, "Case", c.a, 1));
        ASSERT_TRUE(reg->SetInt(kCU, "Case", c.b, 2));
        EXPECT_EQ(reg->GetInt(kCU, "Case", c.a, 0), 1);
        EXPECT_EQ(reg->GetInt(kCU, "Case", c.b, 0), 2);
    }
    // Long and short hive names are both understood, and the long one in lower case too. A name
    // outside the supported set gives an empty result.
    EXPECT_TRUE(platform::ParseHive("hkey_current_user") == Hive::CurrentUser);
    EXPECT_TRUE(platform::ParseHive("HKCR") == Hive::ClassesRoot);
    EXPECT_FALSE(platform::ParseHive("HKEY_USERS"));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingElse) {
    auto reg = OpenStore();
    ASSERT_TRUE(reg->SetInt(kCU, "A\\B\\C\\D", "deep", 1));
    ASSERT_TRUE(reg->SetString(kCU, "A\\B", "mid", "m"));
    ASSERT_TRUE(reg->SetInt(kCU, "A\\Sibling", "keep", 3));
    // The same path in another hive; it must outlive both deletions below.
    ASSERT_TRUE(reg->SetInt(Hive::LocalMachine, "A\\B", "other hive", 4));

    ASSERT_TRUE(reg->DeleteKey(kCU, "a\\b"));
    EXPECT_FALSE(reg->KeyExists(kCU, "A\\B"));
    EXPECT_FALSE(reg->KeyExists(kCU, "A\\B\\C\\D"));
    EXPECT_EQ(reg->SubKeys(kCU, "A"), std::vector<std::string>{"Sibling"});
    EXPECT_EQ(reg->GetInt(kCU, "A\\Sibling", "keep", 0), 3);
    EXPECT_EQ(reg->GetInt(Hive::LocalMachine, "A\\B", "other hive", 0), 4);

    // A key made again at the same place starts empty.
    ASSERT_TRUE(reg->CreateKey(kCU, "A\\B\\C"));
    // "mid" was stored here before the deletion and D lay below C. Rows left behind under the
    // removed key would show up again in these two checks.
    EXPECT_TRUE(reg->Values(kCU, "A\\B").empty());
    EXPECT_TRUE(reg->SubKeys(kCU, "A\\B\\C").empty());

    platform::Error failure;
    // Deleting a key that does not exist counts as a failure and fills in the error; it is not
    // quietly accepted.
    EXPECT_FALSE(reg->DeleteKey(kCU, "No\\Such\\Key", &failure));
    EXPECT_EQ(failure.code, platform::ErrorCode::Store);
    EXPECT_FALSE(failure.detail.empty());

    // The hive root empties but stays usable.
    ASSERT_TRUE(reg->SetInt(kCU, "", "root value", 1));
    ASSERT_TRUE(reg->DeleteKey(kCU, ""));
    EXPECT_TRUE(reg->SubKeys(kCU, "").empty());
    EXPECT_TRUE(reg->Values(kCU, "").empty());
    EXPECT_TRUE(reg->KeyExists(kCU, ""));
    EXPECT_TRUE(reg->SetInt(kCU, "New", "v", 1));
    EXPECT_EQ(reg->GetInt(Hive::LocalMachine, "A\\B", "other hive", 0), 4);
}

TEST_F(RegistryTest, DeleteValue) {
    auto reg = OpenStore();
    ASSERT_TRUE(reg->SetInt(kCU, "K", "a", 1));
    ASSERT_TRUE(reg->SetInt(kCU, "K", "b", 2));
    EXPECT_TRUE(reg->DeleteValue(kCU, "K", "A"));
    // The call before matched "a" through its capital spelling, so there is nothing left to delete
    // and the answer is false.
    EXPECT_FALSE(reg->DeleteValue(kCU, "K", "a"));
    EXPECT_FALSE(reg->DeleteValue(kCU, "Missing", "a"));
    EXPECT_EQ(Names(reg->Values(kCU, "K")), std::vector<std::string>{"b"});
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrder) {
    auto reg = OpenStore();
    for (const char* name : {"zeta", "Alpha", "mid", "beta"}) {
        ASSERT_TRUE(reg->SetInt(kCU, "K", name, 1));
        ASSERT_TRUE(reg->CreateKey(kCU, std::string("K\\") + name));
    }
    ASSERT_TRUE(reg->SetInt(kCU, "K", "ALPHA", 2));  // rewriting keeps the place
    ASSERT_TRUE(reg->DeleteValue(kCU, "K", "zeta"));
    ASSERT_TRUE(reg->SetInt(kCU, "K", "zeta", 3));  // made again: last
    // Only the subkey moves to the end: zeta, Alpha, mid, beta becomes zeta, Alpha, beta, mid. The
    // value also called "mid" is separate and keeps its place.
    ASSERT_TRUE(reg->DeleteKey(kCU, "K\\mid"));
    ASSERT_TRUE(reg->CreateKey(kCU, "K\\mid"));
    EXPECT_EQ(Names(reg->Values(kCU, "K")),
              (std::vector<std::string>{"Alpha", "mid", "beta", "zeta"}));
    EXPECT_EQ(reg->SubKeys(kCU, "K"), (std::vector<std::string>{"zeta", "Alpha", "beta", "mid"}));
}

TEST_F(RegistryTest, TreeListsEachKeyBeforeItsSubkeysInCreationOrder) {
    auto reg = OpenStore();
    ASSERT_TRUE(reg->SetInt(kCU, "Top\\B\\Deep", "d", 1));
    ASSERT_TRUE(reg->SetString(kCU, "Top", "t", "x"));
    ASSERT_TRUE(reg->CreateKey(kCU, "top\\a"));
    ASSERT_TRUE(reg->SetInt(Hive::LocalMachine, "Top\\Other", "o", 1));
    const std::vector<platform::RegKey> tree = reg->Tree(kCU, "TOP");
    std::vector<std::string> paths;
    for (const auto& key : tree) paths.push_back(key.path);
    // Paths are relative to the key asked for, which is itself the empty string. "B" comes before
    // "a" because it was created first, so the order is not alphabetical.
    EXPECT_EQ(paths, (std::vector<std::string>{"", "B", "B\\Deep", "a"}));
    EXPECT_EQ(Names(tree[0].values), std::vector<std::string>{"t"});
    EXPECT_EQ(Names(tree[2].values), std::vector<std::string>{"d"});
    EXPECT_TRUE(reg->Tree(kCU, "Top\\Missing").empty());
    // The five are the root, Top, B, Deep and a. Top\Other lies in the other hive and is not
    // counted.
    EXPECT_EQ(reg->Tree(kCU, "").size(), 5u);  // the hive's root first
}

// Inside a transaction a walk starts from the keys the last walk passed; keys that went
// away since (deleted, rolled back) or another hive must not be taken for them.
TEST_F(RegistryTest, WalksInsideATransactionSeeKeysThatWentAway) {
    struct Case {
        const char* name;
        // Runs between the two writes of the transaction, to make what the first write's walk
        // passed out of date.
        std::function<void(Registry&)> between;
        Hive hive;  // of the last write
    } cases[] = {
        {"deleted", [](Registry& r) { ASSERT_TRUE(r.DeleteKey(kCU, "A\\B")); }, kCU},
        {"rolled back",
         [](Registry& r) {
             // Never committed, so the lambda's end rolls New back while the outer transaction
             // stays open.
             Registry::Transaction inner(r);
             ASSERT_TRUE(r.CreateKey(kCU, "A\\B\\C\\New"));
         },
         kCU},
        {"other hive", [](Registry&) {}, Hive::LocalMachine},
    };
    auto reg = OpenStore();
    for (const Case& c : cases) {
        // Empties both hives so that no case sees the keys of the one before. Deleting the root
        // also succeeds when the hive is already empty.
        ASSERT_TRUE(reg->DeleteKey(kCU, ""));
        ASSERT_TRUE(reg->DeleteKey(Hive::LocalMachine, ""));
        {
            Registry::Transaction tx(*reg);
            ASSERT_TRUE(reg->SetInt(kCU, "A\\B\\C", "v", 1));
            c.between(*reg);
            ASSERT_TRUE(reg->SetInt(c.hive, "a\\b\\c\\new", "v", 2));
            EXPECT_TRUE(tx.Commit());
        }
        EXPECT_EQ(reg->GetInt(c.hive, "A\\B\\C\\New", "v", 0), 2) << c.name;
        // Four keys: A, B, C and New. Fewer would mean the last write had hung its value on a key
        // that was gone instead of making the path again.
        EXPECT_EQ(reg->Tree(c.hive, "A").size(), 4u) << c.name;
    }
}

TEST_F(RegistryTest, TransactionsCommitRollBackAndNest) {
    auto reg = OpenStore();
    {
        Registry::Transaction tx(*reg);
        ASSERT_TRUE(reg->SetInt(kCU, "T", "dropped", 1));
        // Deleting the whole hive is undone with the rest when tx ends uncommitted.
        ASSERT_TRUE(reg->DeleteKey(kCU, ""));
    }
    {
        Registry::Transaction outer(*reg);
        ASSERT_TRUE(reg->SetInt(kCU, "T", "outer", 1));
        {
            // Its rollback takes back only its own write; the value "outer", written earlier in
            // the enclosing transaction, stays.
            Registry::Transaction inner(*reg);
            ASSERT_TRUE(reg->SetInt(kCU, "T", "inner rolled back", 1));
        }
        {
            Registry::Transaction inner(*reg);
            ASSERT_TRUE(reg->SetInt(kCU, "T", "inner committed", 1));
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_TRUE(outer.Commit());
    }
    {
        // Committing the inner transaction only hands its work to the outer one. The outer is
        // never committed, so the value is dropped all the same.
        Registry::Transaction outer(*reg);
        Registry::Transaction inner(*reg);
        ASSERT_TRUE(reg->SetInt(kCU, "T", "outer rolled back", 1));
        EXPECT_TRUE(inner.Commit());
    }
    reg.reset();
    auto again = OpenStore();
    EXPECT_EQ(Names(again->Values(kCU, "T")),
              (std::vector<std::string>{"outer", "inner committed"}));
}

// A write that does not fit (a file size limit in place of a full disk) tells SQLite's own
// number, alone and in a batch, and loses nothing stored.
TEST_F(RegistryTest, AWriteThatDoesNotFitReportsSqlitesCode) {
    auto reg = OpenStore();
    ASSERT_TRUE(reg->SetInt(kCU, "Full", "kept", 1));
    // One mebibyte, sixteen times the 64 KiB file limit set below, so it cannot fit whatever the
    // store already holds.
    const std::string big(1 << 20, 'x');
    platform::Error single, batch;
    {
        ScopedFileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(reg->SetString(kCU, "Full", "big", big, &single));
        // Declared after the limit and so destroyed before it: the rollback too has to work while
        // the file cannot grow.
        Registry::Transaction tx(*reg);
        // Either call may be the one refused, as SQLite can hold changed pages in memory until the
        // commit. Whichever fails first fills in the error, and the && stops there.
        EXPECT_FALSE(reg->SetString(kCU, "Full", "big", big, &batch) && tx.Commit(&batch));
    }
    for (const platform::Error& failure : {single, batch}) {
        EXPECT_EQ(failure.code, platform::ErrorCode::Store);
        EXPECT_EQ(failure.system, SQLITE_IOERR_WRITE);  // how SQLite names EFBIG
        EXPECT_FALSE(failure.detail.empty());
    }
    EXPECT_EQ(reg->GetInt(kCU, "Full", "kept", 0), 1);
    EXPECT_FALSE(reg->GetValue(kCU, "Full", "big"));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 300;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // The parent has not opened the store at this point, because an SQLite connection must not
        // be carried across a fork.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Both open the fresh store at once; every write is its own transaction, and
            // the counter is a read-modify-write that would lose updates unless serialised.
            platform::Error error;
            auto reg = Registry::Open(path_, &error);
            bool ok = reg != nullptr;
            for (int i = 0; ok && i < kWrites; ++i) {
                // Begun before the read, so the read and both writes form one unit. Begun after
                // it, both children could read 41 and both store 42, losing one count.
                Registry::Transaction tx(*reg);
                int n = reg->GetInt(kCU, "Race", "counter", 0);
                ok = reg->SetInt(kCU, "Race", "counter", n + 1, &error) &&
                     reg->SetInt(kCU, "Race\\P" + std::to_string(p), "v" + std::to_string(i), i,
                                 &error) &&
                     tx.Commit(&error);
            }
            if (!ok) fprintf(stderr, "child %d: %s\n", p, error.detail.c_str());
            // Leaves without running destructors or exit handlers, so the child does not tear down
            // the temporary home that its parent and sibling still use.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto reg = OpenStore();
    EXPECT_EQ(reg->GetInt(kCU, "Race", "counter", 0), 2 * kWrites);
    EXPECT_EQ(reg->Values(kCU, "Race\\P0").size(), size_t{kWrites});
    EXPECT_EQ(reg->Values(kCU, "Race\\P1").size(), size_t{kWrites});
}

// Writes a valid SQLite database that is not a store.
void WriteForeignDatabase(const std::string& path) {
    // The file opens without trouble as SQLite, so only its contents can show that it belongs to
    // something else.
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
}

// A store with some content whose pages after the first are overwritten.
void WriteDamagedStore(const std::string& path) {
    {
        // The inner block closes the store before its file is read and overwritten.
        auto reg = Registry::Open(path, nullptr);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(reg->SetString(kCU, "Big", "v" + std::to_string(i), std::string(100, 'x')));
    }
    std::string bytes = ReadFile(path);
    // 200 values of 100 characters come to at least 20,000 bytes, so this holds, and it ensures
    // there is something past byte 4096 to damage.
    ASSERT_GT(bytes.size(), 8192u);
    // The first 4096 bytes keep the SQLite header, so the file still looks like a database at its
    // start.
    std::fill(bytes.begin() + 4096, bytes.end(), '\x5a');
    WriteFile(path, bytes);
}

TEST_F(RegistryTest, ABadFileIsMovedAsideWithAMessage) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"garbage", [](const std::string& p) { WriteFile(p, std::string(5000, 'g')); }},
        {"damaged pages", WriteDamagedStore},
        {"another program's database", WriteForeignDatabase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the fresh store left by the previous case; on the first pass there may be nothing
        // to remove, which is not an error.
        fs::remove(path_);
        c.make(path_);
        const std::string original = ReadFile(path_);

        platform::Error error;
        EXPECT_FALSE(Registry::Open(path_, &error));
        EXPECT_NE(error.detail.find(path_ + ".corrupt-"), std::string::npos) << error.detail;
        EXPECT_FALSE(fs::exists(path_));
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
            std::string name = entry.path().string();
            // The full name is not known beforehand, so each file in the folder is looked up in
            // the message between its quotation marks. Exactly one match shows that the message
            // names a file that really exists.
            if (error.detail.find("「" + name + "」") != std::string::npos) aside.push_back(name);
        }
        ASSERT_EQ(aside.size(), 1u) << error.detail;
        EXPECT_TRUE(ReadFile(aside[0]) == original) << "the moved file differs";
        fs::remove(aside[0]);

        // With the bad file out of the way, opening the same path again must make a new, empty
        // store.
        auto fresh = OpenStore();
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->SubKeys(kCU, "").empty());
    }
}

TEST_F(RegistryTest, AnUnopenablePathIsReportedAndLeftAlone) {
    fs::create_directories(path_);  // a folder where the file should be
    platform::Error error;
    EXPECT_FALSE(Registry::Open(path_, &error));
    EXPECT_NE(error.detail.find(path_), std::string::npos);
    EXPECT_TRUE(fs::is_directory(path_));
    // A path whose parent folders do not exist is refused as well.
    EXPECT_FALSE(Registry::Open(path_ + "-missing/dir/registry.sqlite", &error));
}

TEST_F(RegistryTest, StoreFileIsPrivateToTheUser) {
    OpenStore();
    // The mask keeps just the nine permission bits, and the comparison is exact: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace

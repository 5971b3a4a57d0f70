#pragma once
// The program's "registry": a hierarchical key/value store in one per-user SQLite file.
//
// Keys live in three hives and are addressed by paths with backslashes
// ("Software\\Kaze\\Rakuda\\Settings"); the empty path is the hive itself. Key and value
// names are matched without regard to case and kept as first written. A value is a
// 32-bit integer (DWORD) or a string (UTF-8); the empty name is the key's default value.
// Writing a value creates its key path. Several processes may use one file at once.
//
// Errors are values: opening and every write fill an Error (kStore, SQLite's result code in
// `system` where SQLite failed; error may be null); reads answer a default or nothing.
// A Registry object may be used from several threads; calls are serialised inside.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

struct RegistryImpl;

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT".
const char* HiveName(Hive hive);
// Accepts the three names above (and HKCU, HKLM, HKCR), without regard to case.
std::optional<Hive> ParseHive(std::string_view name);

struct RegValue {
    enum class Kind { Dword, String };
    std::string name;  // as written; "" is the default value
    Kind kind = Kind::String;
    int32_t dword = 0;
    std::string text;
};

// A value as VisitValues shows it: the texts are the store's own and last until the visitor
// returns.
struct RegValueView {
    std::string_view name;
    RegValue::Kind kind = RegValue::Kind::String;
    int32_t dword = 0;
    std::string_view text;
};

// One key of a Tree.
struct RegKey {
    std::string path;  // below the key asked for (subkey names as written); "" for that key
    std::vector<RegValue> values;
};

class Registry {
public:
    // The per-user store: $XDG_CONFIG_HOME/rakuda/registry.sqlite (~/.config when unset).
    static std::string DefaultPath();

    // Opens (creating when missing) the store at `path`. A file that cannot be opened or
    // is not a valid store answers nullptr with a clear message in *error (kStore, SQLite's
    // code in `system`); a corrupt file is renamed aside (its name plus ".corrupt-<time>")
    // and the message says where, so nothing is ever silently overwritten.
    [[nodiscard]] static std::unique_ptr<Registry> Open(const std::string& path, Error* error);
    [[nodiscard]] static std::unique_ptr<Registry> OpenDefault(Error* error);
    // Open for a command that only reads: when the disk is full and the store cannot be
    // opened the usual way (the write-ahead log's shared index cannot be made), the store is
    // read with that index in this process's memory, holding the file to itself until closed.
    [[nodiscard]] static std::unique_ptr<Registry> OpenForReading(const std::string& path,
                                                                  Error* error);

    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    const std::string& path() const;

    // Read-with-default: a missing value, or one of the other kind, yields `def`.
    int32_t GetInt(Hive hive, std::string_view key, std::string_view name, int32_t def) const;
    std::string GetString(Hive hive, std::string_view key, std::string_view name,
                          std::string_view def) const;
    std::optional<RegValue> GetValue(Hive hive, std::string_view key, std::string_view name) const;

    [[nodiscard]] bool SetInt(Hive hive, std::string_view key, std::string_view name, int32_t value,
                              Error* error = nullptr);
    [[nodiscard]] bool SetString(Hive hive, std::string_view key, std::string_view name,
                                 std::string_view value, Error* error = nullptr);
    [[nodiscard]] bool CreateKey(Hive hive, std::string_view key, Error* error = nullptr);

    // A missing key or value fails too.
    [[nodiscard]] bool DeleteValue(Hive hive, std::string_view key, std::string_view name,
                                   Error* error = nullptr);
    // Deletes the key with all its values and subkeys. Deleting a hive root (empty path)
    // empties the hive.
    [[nodiscard]] bool DeleteKey(Hive hive, std::string_view key, Error* error = nullptr);

    bool KeyExists(Hive hive, std::string_view key) const;
    // Direct subkeys (names as written) and values of a key, in the order they were created.
    std::vector<std::string> SubKeys(Hive hive, std::string_view key) const;
    std::vector<RegValue> Values(Hive hive, std::string_view key) const;
    // The values of Values, one at a time and copied nowhere: a key of a million values is
    // read in the memory of one. `visit` must not call this registry.
    void VisitValues(Hive hive, std::string_view key,
                     const std::function<void(const RegValueView&)>& visit) const;
    // The key and every key below it with their values, each key before its subkeys and
    // those in the order of SubKeys; empty when the key does not exist. Below the key the
    // keys are read by their ids, so a deep tree costs no walks down from the hive.
    std::vector<RegKey> Tree(Hive hive, std::string_view key) const;

    // A batch of writes in one transaction: committed by Commit(), rolled back when the
    // object goes away uncommitted. Transactions nest (inner ones join the outer one).
    // While it is open, other processes wait for the store (busy timeout) and other
    // threads' calls on this object wait for it to end; it belongs to the thread that made it.
    class Transaction {
    public:
        explicit Transaction(Registry& registry);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        [[nodiscard]] bool Commit(Error* error = nullptr);

    private:
        Registry& registry_;
        bool began_ = false;
        bool done_ = false;
    };

private:
    explicit Registry(std::unique_ptr<RegistryImpl> impl);
    std::unique_ptr<RegistryImpl> impl_;
};

}  // namespace platform

#include "platform/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "platform/xdg.h"

namespace platform {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// Marks a file as this program's store, so a foreign SQLite file is never taken for one.
constexpr int kApplicationId = 0x526b6461;  // "Rkda"

constexpr const char* kHiveNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                      "HKEY_CLASSES_ROOT"};
constexpr const char* kHiveShortNames[] = {"HKCU", "HKLM", "HKCR"};

// Every key is a row with its parent's id; the hive roots are the rows 1-3 with parent 0.
constexpr const char* kSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " folded TEXT NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
    " folded TEXT NOT NULL, kind INTEGER NOT NULL, dword INTEGER, text TEXT,"
    " UNIQUE(key, folded));"
    "INSERT INTO keys(id, parent, name, folded) VALUES"
    " (1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
    " (2, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
    " (3, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root');"
    "PRAGMA application_id = 1382769761;";
static_assert(kApplicationId == 1382769761);

constexpr const char* kSelectKey = "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2";
constexpr const char* kInsertKey = "INSERT INTO keys(parent, name, folded) VALUES (?1, ?2, ?3)";
constexpr const char* kSelectValue =
    "SELECT name, kind, dword, text FROM vals WHERE key = ?1 AND folded = ?2";
constexpr const char* kUpsertValue =
    "INSERT INTO vals(key, name, folded, kind, dword, text) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
    " ON CONFLICT(key, folded) DO UPDATE SET kind = excluded.kind, dword = excluded.dword,"
    " text = excluded.text";
constexpr const char* kDeleteValue = "DELETE FROM vals WHERE key = ?1 AND folded = ?2";
constexpr const char* kDeleteTreeValues =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
    " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM vals WHERE key IN tree";
constexpr const char* kDeleteTreeKeys =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
    " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM keys WHERE id IN tree AND parent <> 0";
constexpr const char* kSelectSubKeys = "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY id";
constexpr const char* kSelectValues =
    "SELECT name, kind, dword, text FROM vals WHERE key = ?1 ORDER BY id";

// Names match like the Windows registry does for ASCII: letters fold, other bytes stay.
std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Empty components (doubled, leading or trailing backslashes) name no key.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        size_t end = path.find('\\');
        std::string_view part = path.substr(0, end);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return parts;
}

int64_t RootId(Hive hive) {
    return static_cast<int64_t>(hive) + 1;
}

bool IsCorruption(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Renames without ever replacing an existing file.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing target too.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    return unlink(from.c_str()) == 0;
}

// Moves the store file (and SQLite's side files, whose stale frames would otherwise be
// replayed into a new store) to a free "<path>.corrupt-<time>" name. Answers that name.
std::string MoveAside(const std::string& path, std::string* error) {
    const std::string base = path + ".corrupt-" + TimeStamp();
    for (int n = 1; n < 100; ++n) {
        std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (access(aside.c_str(), F_OK) == 0) continue;
        if (!RenameNoReplace(path, aside)) {
            if (errno == EEXIST) continue;
            *error = std::strerror(errno);
            return "";
        }
        for (const char* side : {"-wal", "-shm"}) {
            RenameNoReplace(path + side, aside + side);  // absent side files are normal
        }
        return aside;
    }
    *error = "退避先の名前が見つかりません";
    return "";
}

}  // namespace

const char* HiveName(Hive hive) {
    return kHiveNames[static_cast<int>(hive)];
}

std::optional<Hive> ParseHive(std::string_view name) {
    const std::string folded = Fold(name);
    for (int i = 0; i < 3; ++i) {
        if (folded == Fold(kHiveNames[i]) || folded == Fold(kHiveShortNames[i]))
            return static_cast<Hive>(i);
    }
    return std::nullopt;
}

// The ids along the last key path walked inside the current transaction: the keys of one
// import or save share their leading path, so the next walk starts where the paths part.
// Only inside a transaction, whose write lock keeps other processes' changes out; emptied
// when keys are deleted or writes rolled back.
struct WalkedPath {
    Hive hive = Hive::CurrentUser;
    std::vector<std::string> folded;  // the names along the path
    std::vector<int64_t> ids;         // ids[i]: the key named by folded[0..i]

    void Forget() {
        folded.clear();
        ids.clear();
    }
};

struct RegistryImpl {
    std::string path;
    sqlite3* db = nullptr;
    // Recursive: a Transaction holds it for its whole life while the same thread works.
    std::recursive_mutex mu;
    Error failure;  // why the last step failed, for the write that called it
    int depth = 0;  // open transactions, outermost included
    std::map<const char*, sqlite3_stmt*> statements;
    WalkedPath walked;

    ~RegistryImpl() {
        for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }

    void Fail(const std::string& text) { failure = Error{ErrorCode::Store, 0, text}; }
    void FailDb() {
        failure = Error{ErrorCode::Store, sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
    }
    // A write's false, with the failure of its step in *error (may be null).
    bool Report(Error* error) const {
        if (error) *error = failure;
        return false;
    }

    bool Exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        FailDb();
        return false;
    }

    // The transaction was rolled back by SQLite itself (after a disk-full or I/O error).
    bool Aborted() const { return depth > 0 && sqlite3_get_autocommit(db); }
};

namespace {

// A cached prepared statement, reset for the next use when this goes away.
class Statement {
public:
    Statement(RegistryImpl& impl, const char* sql) : impl_(impl) {
        auto it = impl.statements.find(sql);
        if (it != impl.statements.end()) {
            stmt_ = it->second;
        } else if (sqlite3_prepare_v3(impl.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_,
                                      nullptr) == SQLITE_OK) {
            impl.statements.emplace(sql, stmt_);
        } else {
            impl.FailDb();
            stmt_ = nullptr;
        }
    }
    ~Statement() {
        if (!stmt_) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& Bind(int index, std::string_view text) {
        if (stmt_)
            sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE, or an error (recorded in the registry's last error).
    int Step() {
        if (!stmt_) return SQLITE_ERROR;
        int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) impl_.FailDb();
        return rc;
    }
    bool Run() { return Step() == SQLITE_DONE; }

    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const { return std::string(View(column)); }
    // Valid until the next step or reset.
    std::string_view View(int column) const {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? std::string_view(text, sqlite3_column_bytes(stmt_, column))
                    : std::string_view();
    }

private:
    RegistryImpl& impl_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A savepoint is opened and released once a value inside a long save: parsed once, not
// each time.
bool RunCached(RegistryImpl& impl, const char* sql) {
    return Statement(impl, sql).Run();
}

// The id of the subkey of `parent` whose folded name is `folded`, created as `name` when
// missing and `create` is set; 0 when it does not exist or on failure.
int64_t ChildKey(RegistryImpl& impl, int64_t parent, std::string_view name,
                 const std::string& folded, bool create) {
    Statement select(impl, kSelectKey);
    select.Bind(1, parent).Bind(2, folded);
    int rc = select.Step();
    if (rc == SQLITE_ROW) return select.Int(0);
    if (rc != SQLITE_DONE || !create) return 0;
    Statement insert(impl, kInsertKey);
    if (!insert.Bind(1, parent).Bind(2, name).Bind(3, folded).Run()) return 0;
    return sqlite3_last_insert_rowid(impl.db);
}

// The id of the key at `path` below the hive, creating the missing keys when `create` is
// set; 0 when it does not exist or on failure.
int64_t WalkKey(RegistryImpl& impl, Hive hive, std::string_view path, bool create) {
    const std::vector<std::string_view> parts = SplitPath(path);
    WalkedPath& walked = impl.walked;
    const bool remember = impl.depth > 0 && !impl.Aborted();
    if (!remember || walked.hive != hive) walked.Forget();
    size_t known = 0;
    while (known < walked.ids.size() && known < parts.size() &&
           walked.folded[known] == Fold(parts[known])) {
        ++known;
    }
    walked.folded.resize(known);
    walked.ids.resize(known);
    walked.hive = hive;
    int64_t id = known ? walked.ids.back() : RootId(hive);
    for (size_t i = known; i < parts.size(); ++i) {
        std::string folded = Fold(parts[i]);
        id = ChildKey(impl, id, parts[i], folded, create);
        if (!id) return 0;
        if (remember) {
            walked.folded.push_back(std::move(folded));
            walked.ids.push_back(id);
        }
    }
    return id;
}

int64_t FindKey(RegistryImpl& impl, Hive hive, std::string_view path) {
    return WalkKey(impl, hive, path, false);
}

// FindKey for an operation on a key that must exist: 0 with a message when it does not.
int64_t RequireKey(RegistryImpl& impl, Hive hive, std::string_view path) {
    int64_t id = FindKey(impl, hive, path);
    if (!id) impl.Fail("キーがありません: " + std::string(path));
    return id;
}

// Like FindKey, creating the missing keys. Call inside a transaction; 0 on failure.
int64_t EnsureKey(RegistryImpl& impl, Hive hive, std::string_view path) {
    return WalkKey(impl, hive, path, true);
}

RegValueView ViewValueRow(const Statement& row) {
    RegValueView value;
    value.name = row.View(0);
    value.kind = row.Int(1) == 0 ? RegValue::Kind::Dword : RegValue::Kind::String;
    value.dword = static_cast<int32_t>(row.Int(2));
    value.text = row.View(3);
    return value;
}

RegValue CopyOf(const RegValueView& value) {
    return {std::string(value.name), value.kind, value.dword, std::string(value.text)};
}

struct SubKey {
    int64_t id;
    std::string name;
};

std::vector<SubKey> SubKeysOf(RegistryImpl& impl, int64_t id) {
    std::vector<SubKey> subkeys;
    Statement select(impl, kSelectSubKeys);
    select.Bind(1, id);
    while (select.Step() == SQLITE_ROW) subkeys.push_back({select.Int(0), select.Text(1)});
    return subkeys;
}

void VisitValuesOf(RegistryImpl& impl, int64_t id,
                   const std::function<void(const RegValueView&)>& visit) {
    Statement select(impl, kSelectValues);
    select.Bind(1, id);
    while (select.Step() == SQLITE_ROW) visit(ViewValueRow(select));
}

std::vector<RegValue> ValuesOf(RegistryImpl& impl, int64_t id) {
    std::vector<RegValue> values;
    VisitValuesOf(impl, id,
                  [&values](const RegValueView& value) { values.push_back(CopyOf(value)); });
    return values;
}

constexpr const char* kNotAStore = "ラクダ便の設定ストアではありません";

// What a file holds: this program's store, nothing yet, or something else.
enum class Content { Store, Empty, Foreign };

// Reads the file's identity; answers an SQLite code (SQLITE_OK when *content is set).
int Identify(sqlite3* db, Content* content) {
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT (SELECT application_id FROM pragma_application_id),"
                                " (SELECT count(*) FROM sqlite_schema)",
                                -1, &probe, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(probe);
    if (rc == SQLITE_ROW) {
        int64_t app_id = sqlite3_column_int64(probe, 0);
        int64_t objects = sqlite3_column_int64(probe, 1);
        *content = app_id == kApplicationId      ? Content::Store
                   : app_id == 0 && objects == 0 ? Content::Empty
                                                 : Content::Foreign;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(probe);
    return rc;
}

// Damage SQLite finds by reading the whole file; answers SQLITE_OK or SQLITE_CORRUPT.
int QuickCheck(sqlite3* db, std::string* detail) {
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    if (rc == SQLITE_ROW) {
        std::string verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        rc = verdict == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        if (rc != SQLITE_OK) *detail = verdict;
    }
    sqlite3_finalize(check);
    return rc;
}

// Inside the write lock: makes the schema in an empty file, or checks that a store's
// tables have our columns (our id on other tables is damage too).
int EnsureSchema(sqlite3* db, std::string* detail) {
    Content content;
    int rc = Identify(db, &content);
    if (rc != SQLITE_OK) return rc;
    switch (content) {
        case Content::Empty:
            return sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        case Content::Foreign:
            *detail = kNotAStore;
            return SQLITE_CORRUPT;
        case Content::Store:
            break;
    }
    rc = sqlite3_exec(db,
                      "SELECT id, parent, name, folded FROM keys LIMIT 0;"
                      "SELECT id, key, name, folded, kind, dword, text FROM vals LIMIT 0",
                      nullptr, nullptr, nullptr);
    return rc == SQLITE_ERROR ? SQLITE_CORRUPT : rc;
}

// Brings a freshly opened file into use. Nothing is written before the file is known to
// be a store or empty, so a foreign or damaged file is moved aside exactly as it was.
// Answers SQLITE_OK, SQLITE_CORRUPT/NOTADB for a file to move aside, or another error.
int PrepareStoreOnce(sqlite3* db, std::string* detail) {
    int rc = QuickCheck(db, detail);
    Content content = Content::Foreign;
    if (rc == SQLITE_OK) rc = Identify(db, &content);
    if (rc == SQLITE_OK && content == Content::Foreign) {
        *detail = kNotAStore;
        return SQLITE_CORRUPT;
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (detail->empty()) *detail = sqlite3_errmsg(db);
        return rc;
    }
    rc = EnsureSchema(db, detail);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (detail->empty()) *detail = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
}

// Switching a new file to WAL needs the file to itself, and SQLite answers "busy" at once
// (without its busy handler) while another process opening it holds a read lock: retry.
int PrepareStore(sqlite3* db, std::string* detail) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        detail->clear();
        int rc = PrepareStoreOnce(db, detail);
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::string Registry::DefaultPath() {
    return AppConfigDir() + "/registry.sqlite";
}

std::unique_ptr<Registry> Registry::Open(const std::string& path, Error* error) {
    // The store holds the user's own data, private like a registry hive: create it 0600
    // (SQLite gives its side files the same mode).
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);

    auto impl = std::make_unique<RegistryImpl>();
    impl->path = path;
    int rc = sqlite3_open_v2(path.c_str(), &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    std::string detail;
    if (rc == SQLITE_OK) {
        rc = PrepareStore(impl->db, &detail);
    } else {
        detail = impl->db ? sqlite3_errmsg(impl->db) : sqlite3_errstr(rc);
    }
    if (rc == SQLITE_OK) return std::unique_ptr<Registry>(new Registry(std::move(impl)));

    impl.reset();  // closes the file before it is moved
    if (!IsCorruption(rc)) {
        Fail(error, ErrorCode::Store, "設定ストア「" + path + "」を開けません: " + detail, rc);
        return nullptr;
    }
    std::string why;
    std::string aside = MoveAside(path, &why);
    Fail(error, ErrorCode::Store,
         "設定ストア「" + path + "」は壊れているか設定ストアではありません (" + detail + ")。" +
             (aside.empty() ? "退避できなかったため、そのまま残しました: " + why
                            : "元のファイルは「" + aside + "」に退避しました。"),
         rc);
    return nullptr;
}

std::unique_ptr<Registry> Registry::OpenForReading(const std::string& path, Error* error) {
    std::unique_ptr<Registry> registry = Open(path, error);
    if (registry || access(path.c_str(), F_OK) != 0) return registry;
    auto impl = std::make_unique<RegistryImpl>();
    impl->path = path;
    int rc = sqlite3_open_v2(path.c_str(), &impl->db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(impl->db, kBusyTimeoutMs);
        rc = sqlite3_exec(impl->db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    Content content = Content::Foreign;
    if (rc == SQLITE_OK) rc = Identify(impl->db, &content);
    if (rc != SQLITE_OK || content != Content::Store) return nullptr;  // Open's error stands
    if (error) *error = {};
    return std::unique_ptr<Registry>(new Registry(std::move(impl)));
}

std::unique_ptr<Registry> Registry::OpenDefault(Error* error) {
    return Open(DefaultPath(), error);
}

Registry::Registry(std::unique_ptr<RegistryImpl> impl) : impl_(std::move(impl)) {}

Registry::~Registry() = default;

const std::string& Registry::path() const {
    return impl_->path;
}

int32_t Registry::GetInt(Hive hive, std::string_view key, std::string_view name,
                         int32_t def) const {
    auto value = GetValue(hive, key, name);
    return value && value->kind == RegValue::Kind::Dword ? value->dword : def;
}

std::string Registry::GetString(Hive hive, std::string_view key, std::string_view name,
                                std::string_view def) const {
    auto value = GetValue(hive, key, name);
    return value && value->kind == RegValue::Kind::String ? value->text : std::string(def);
}

std::optional<RegValue> Registry::GetValue(Hive hive, std::string_view key,
                                           std::string_view name) const {
    std::lock_guard lock(impl_->mu);
    int64_t id = FindKey(*impl_, hive, key);
    if (!id) return std::nullopt;
    Statement select(*impl_, kSelectValue);
    select.Bind(1, id).Bind(2, Fold(name));
    if (select.Step() != SQLITE_ROW) return std::nullopt;
    return CopyOf(ViewValueRow(select));
}

namespace {

bool SetValue(Registry& registry, RegistryImpl& impl, Hive hive, std::string_view key,
              std::string_view name, const RegValue& value, Error* error) {
    Registry::Transaction tx(registry);
    int64_t id = EnsureKey(impl, hive, key);
    if (!id) return impl.Report(error);
    Statement upsert(impl, kUpsertValue);
    upsert.Bind(1, id).Bind(2, name).Bind(3, Fold(name));
    upsert.Bind(4, value.kind == RegValue::Kind::Dword ? 0 : 1);
    if (value.kind == RegValue::Kind::Dword) {
        upsert.Bind(5, value.dword);
    } else {
        upsert.Bind(6, value.text);
    }
    return (upsert.Run() && tx.Commit()) || impl.Report(error);
}

}  // namespace

bool Registry::SetInt(Hive hive, std::string_view key, std::string_view name, int32_t value,
                      Error* error) {
    RegValue v;
    v.kind = RegValue::Kind::Dword;
    v.dword = value;
    return SetValue(*this, *impl_, hive, key, name, v, error);
}

bool Registry::SetString(Hive hive, std::string_view key, std::string_view name,
                         std::string_view value, Error* error) {
    RegValue v;
    v.kind = RegValue::Kind::String;
    v.text = value;
    return SetValue(*this, *impl_, hive, key, name, v, error);
}

bool Registry::CreateKey(Hive hive, std::string_view key, Error* error) {
    Transaction tx(*this);
    return (EnsureKey(*impl_, hive, key) && tx.Commit()) || impl_->Report(error);
}

bool Registry::DeleteValue(Hive hive, std::string_view key, std::string_view name, Error* error) {
    Transaction tx(*this);
    int64_t id = RequireKey(*impl_, hive, key);
    if (!id) return impl_->Report(error);
    Statement del(*impl_, kDeleteValue);
    if (!del.Bind(1, id).Bind(2, Fold(name)).Run()) return impl_->Report(error);
    if (sqlite3_changes(impl_->db) == 0) {
        impl_->Fail("値がありません: " + std::string(name));
        return impl_->Report(error);
    }
    return tx.Commit() || impl_->Report(error);
}

bool Registry::DeleteKey(Hive hive, std::string_view key, Error* error) {
    Transaction tx(*this);
    int64_t id = RequireKey(*impl_, hive, key);
    if (!id) return impl_->Report(error);
    impl_->walked.Forget();
    Statement values(*impl_, kDeleteTreeValues);
    if (!values.Bind(1, id).Run()) return impl_->Report(error);
    Statement keys(*impl_, kDeleteTreeKeys);
    return (keys.Bind(1, id).Run() && tx.Commit()) || impl_->Report(error);
}

bool Registry::KeyExists(Hive hive, std::string_view key) const {
    std::lock_guard lock(impl_->mu);
    return FindKey(*impl_, hive, key) != 0;
}

std::vector<std::string> Registry::SubKeys(Hive hive, std::string_view key) const {
    std::lock_guard lock(impl_->mu);
    std::vector<std::string> names;
    int64_t id = FindKey(*impl_, hive, key);
    if (!id) return names;
    for (SubKey& subkey : SubKeysOf(*impl_, id)) names.push_back(std::move(subkey.name));
    return names;
}

std::vector<RegValue> Registry::Values(Hive hive, std::string_view key) const {
    std::lock_guard lock(impl_->mu);
    int64_t id = FindKey(*impl_, hive, key);
    return id ? ValuesOf(*impl_, id) : std::vector<RegValue>();
}

void Registry::VisitValues(Hive hive, std::string_view key,
                           const std::function<void(const RegValueView&)>& visit) const {
    std::lock_guard lock(impl_->mu);
    if (int64_t id = FindKey(*impl_, hive, key)) VisitValuesOf(*impl_, id, visit);
}

std::vector<RegKey> Registry::Tree(Hive hive, std::string_view key) const {
    std::lock_guard lock(impl_->mu);
    std::vector<RegKey> tree;
    int64_t id = FindKey(*impl_, hive, key);
    if (!id) return tree;
    // A stack of its own rather than recursion: keys may nest deeper than threads' stacks.
    std::vector<SubKey> pending{{id, ""}};  // name: the path below `key`
    while (!pending.empty()) {
        SubKey next = std::move(pending.back());
        pending.pop_back();
        std::vector<SubKey> subkeys = SubKeysOf(*impl_, next.id);
        for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it) {
            pending.push_back({it->id, next.name.empty() ? it->name : next.name + "\\" + it->name});
        }
        tree.push_back({std::move(next.name), ValuesOf(*impl_, next.id)});
    }
    return tree;
}

// The outermost transaction takes the write lock at once (BEGIN IMMEDIATE): a reader that
// later upgrades could fail without waiting for the busy timeout. Inner ones are
// savepoints, so an inner rollback undoes only its own writes.
Registry::Transaction::Transaction(Registry& registry) : registry_(registry) {
    RegistryImpl& impl = *registry_.impl_;
    impl.mu.lock();
    began_ = impl.depth == 0 ? impl.Exec("BEGIN IMMEDIATE") : RunCached(impl, "SAVEPOINT nested");
    if (began_) ++impl.depth;
}

Registry::Transaction::~Transaction() {
    RegistryImpl& impl = *registry_.impl_;
    if (began_ && !done_) {
        impl.walked.Forget();
        bool outer = impl.depth == 1;
        if (!impl.Aborted()) impl.Exec(outer ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested");
        --impl.depth;
    }
    impl.mu.unlock();
}

// A transaction that never began reports why it could not begin.
bool Registry::Transaction::Commit(Error* error) {
    RegistryImpl& impl = *registry_.impl_;
    if (!began_ || done_) return impl.Report(error);
    done_ = true;
    bool outer = impl.depth == 1;
    if (outer || impl.Aborted()) impl.walked.Forget();
    if (impl.Aborted()) {
        impl.Fail("トランザクションは中止されました");
        --impl.depth;
        return impl.Report(error);
    }
    bool ok = outer ? impl.Exec("COMMIT") : RunCached(impl, "RELEASE nested");
    if (!ok) {
        const Error failure = impl.failure;  // the rollback must not take the commit's reason
        if (outer && !impl.Aborted()) impl.Exec("ROLLBACK");
        impl.walked.Forget();
        impl.failure = failure;
    }
    --impl.depth;
    return ok || impl.Report(error);
}

}  // namespace platform

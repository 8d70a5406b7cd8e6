#include "platform/linux/standin/SqliteStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "platform/linux/Descriptor.h"
#include "platform/linux/standin/StoreCheck.h"
#include "platform/linux/standin/StoreResults.h"
#include "platform/linux/Utf8.h"
#include "standin/RuleSnapshot.h"

namespace {

constexpr int BusyTimeoutMilliseconds = 30000;

const char* NonEmpty(const char* value) { return value != nullptr && *value != '\0' ? value : nullptr; }

std::string HomeFolder()
{
    if (const char* home = NonEmpty(std::getenv("HOME"))) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        NonEmpty(found->pw_dir))
        return found->pw_dir;
    return {};
}

// mkdir -p for the folders above path, each new one 0700 (the rules are the
// user's own business). Existing folders keep their mode.
void MakeParentFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

// The folder that holds the store, opened once: everything after is done
// through this descriptor or its path as the kernel gives it, so what was
// checked is where the file is. A default folder must be a real folder (not a
// link), the user's own and writable by nobody else; otherwise another user
// could plant a link or a file of their own at the store's name and have this
// process, often root, write through it. A chosen store's folder is the
// user's business.
HRESULT OpenFolder(const std::string& path, bool chosen, Descriptor& folder)
{
    // O_PATH with O_NOFOLLOW opens a link itself, so fstat tells a link from
    // a file where O_DIRECTORY would say only "not a folder" for both.
    Descriptor opened(::open(path.c_str(), O_PATH | O_CLOEXEC | (chosen ? O_DIRECTORY : O_NOFOLLOW)));
    if (!opened) return HresultFromErrno(errno);
    struct stat status{};
    if (::fstat(opened.get(), &status) != 0) return OpenFailed;
    if (S_ISLNK(status.st_mode)) return StoppedOnSymlink;
    if (!S_ISDIR(status.st_mode)) return PathNotFound;
    // E_ACCESSDENIED for another user's folder and for one others may write:
    // it is there, but not one this process may trust with its rules.
    if (!chosen && (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0))
        return E_ACCESSDENIED;
    folder = std::move(opened);
    return S_OK;
}

// The open folder's path with no link in it. SQLite's NOFOLLOW refuses a
// link anywhere in a path, so the path it gets must be this one, not the
// user's (whose home may well sit behind a link).
HRESULT FolderPath(const Descriptor& folder, std::string& path)
{
    const std::string link = "/proc/self/fd/" + std::to_string(folder.get());
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(link.c_str(), target.data(), target.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) return OpenFailed;
    target.resize(static_cast<std::size_t>(size));
    path = std::move(target);
    return S_OK;
}

// SQLite would create the file with 0644 less the umask; making it first,
// and only when it is missing, gives 0600 without touching an existing file.
// The -wal and -shm files then take the database file's mode. O_EXCL never
// follows a link, so a planted one is left for the checks below to refuse.
void CreateIfMissing(const Descriptor& folder, const std::string& name)
{
    const Descriptor made(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// Nothing at the folder's path, nor perhaps at some folder above it: the
// store is not there either. Anything that is there (a link, a file) is
// judged by OpenFolder, as when the store is made.
bool FolderMissing(const std::string& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// Resetting a statement after its use ends its read or write transaction.
void EndUse(sqlite3_stmt* statement) noexcept
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}
using StatementUse = Owner<sqlite3_stmt*, decltype(&EndUse), EndUse>;

int BindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Runs statements that give no rows.
int Execute(sqlite3* database, const char* sql) { return sqlite3_exec(database, sql, nullptr, nullptr, nullptr); }

// Remove looks rules up by name; without the index each removal would scan
// the whole table.
constexpr char NameIndex[] = "CREATE INDEX IF NOT EXISTS rules_by_name ON rules(name);";

// A rule's texts as the store keeps them, alive while they are bound.
struct RuleTexts {
    explicit RuleTexts(const RuleRecord& rule)
        : name(ToUtf8(rule.name)), description(ToUtf8(rule.description)), grouping(ToUtf8(rule.grouping)),
          ports(ToUtf8(rule.localPorts)), addresses(ToUtf8(rule.remoteAddresses)),
          types(ToUtf8(rule.interfaceTypes)), remotePorts(ToUtf8(rule.remotePorts)),
          localAddresses(ToUtf8(rule.localAddresses)), application(ToUtf8(rule.applicationName)),
          service(ToUtf8(rule.serviceName))
    {
    }
    std::string name, description, grouping, ports, addresses, types, remotePorts, localAddresses, application,
        service;
};

// The rule's properties as parameters 1 to 16, in the order of the columns.
void BindRule(sqlite3_stmt* s, const RuleRecord& rule, const RuleTexts& texts)
{
    BindText(s, 1, texts.name);
    BindText(s, 2, texts.description);
    BindText(s, 3, texts.grouping);
    sqlite3_bind_int(s, 4, rule.action);
    sqlite3_bind_int(s, 5, rule.direction);
    sqlite3_bind_int(s, 6, rule.enabled);
    sqlite3_bind_int(s, 7, rule.protocol);
    BindText(s, 8, texts.ports);
    BindText(s, 9, texts.addresses);
    sqlite3_bind_int(s, 10, rule.profiles);
    BindText(s, 11, texts.types);
    BindText(s, 12, texts.remotePorts);
    BindText(s, 13, texts.localAddresses);
    BindText(s, 14, texts.application);
    BindText(s, 15, texts.service);
    sqlite3_bind_int(s, 16, rule.edgeTraversal);
}

// A number column as the rule's property: a value of another type (a text,
// put there by another program) or beyond 32 bits is an unknown form.
LONG NumberColumn(sqlite3_stmt* s, int column)
{
    if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return UnknownForm;
    const sqlite3_int64 value = sqlite3_column_int64(s, column);
    if (value < INT32_MIN || value > INT32_MAX) return UnknownForm;
    return static_cast<LONG>(value);
}

// The rule of the row statement is on, its columns from first on in the
// order of the schema.
void ReadRow(sqlite3_stmt* s, int first, RuleRecord& rule)
{
    // Each text into the room the record has (a walk reads its batches into
    // the same records).
    const auto text = [s, first](int column, std::wstring& into) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, first + column));
        if (bytes == nullptr) {
            into.clear();
            return;
        }
        AssignFromUtf8(std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s, first + column))),
                       into);
    };
    const auto number = [s, first](int column) { return NumberColumn(s, first + column); };
    text(0, rule.name);
    text(1, rule.description);
    text(2, rule.grouping);
    rule.action = number(3);
    rule.direction = number(4);
    rule.enabled = number(5);
    rule.protocol = number(6);
    text(7, rule.localPorts);
    text(8, rule.remoteAddresses);
    rule.profiles = number(9);
    text(10, rule.interfaceTypes);
    text(11, rule.remotePorts);
    text(12, rule.localAddresses);
    text(13, rule.applicationName);
    text(14, rule.serviceName);
    rule.edgeTraversal = number(15);
}

// Which of AddedColumns the rules table lacks; -1 when it cannot be read.
int MissingColumns(sqlite3* database)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(database, "SELECT lower(name) FROM pragma_table_info('rules')", -1, &raw, nullptr) !=
        SQLITE_OK)
        return -1;
    const SqliteStatement statement(raw);
    unsigned missing = (1u << std::size(AddedColumns)) - 1;
    int code;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        for (std::size_t i = 0; text != nullptr && i < std::size(AddedColumns); ++i)
            if (std::strcmp(text, AddedColumns[i].name) == 0) missing &= ~(1u << i);
    }
    return code == SQLITE_DONE ? static_cast<int>(missing) : -1;
}

int SchemaVersion(sqlite3* database)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(database, "PRAGMA schema_version", -1, &raw, nullptr) != SQLITE_OK) return -1;
    const SqliteStatement statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int(raw, 0) : -1;
}

}  // namespace

RuleStoreLocation FindRuleStore()
{
    if (const char* store = NonEmpty(std::getenv("VEK_FIREWALL_STORE"))) return {store, true};
    std::string state;
    // A relative XDG_STATE_HOME is invalid and ignored, as the XDG rules say.
    if (const char* xdg = NonEmpty(std::getenv("XDG_STATE_HOME")); xdg != nullptr && xdg[0] == '/') {
        state = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        state = home + "/.local/state";
    }
    return {state + "/vek-firewall/rules.db", false};
}

HRESULT SqliteStore::Open(const RuleStoreLocation& location, std::shared_ptr<RuleStore>& store)
{
    return Open(location, true, store);
}

HRESULT SqliteStore::OpenExisting(const RuleStoreLocation& location, std::shared_ptr<RuleStore>& store)
{
    return Open(location, false, store);
}

HRESULT SqliteStore::Open(const RuleStoreLocation& location, bool create, std::shared_ptr<RuleStore>& store)
{
    store.reset();
    const std::string& path = location.path;
    if (path.empty()) return PathNotFound;
    if (create) MakeParentFolders(path);
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!create && FolderMissing(folderPath)) return S_OK;
    Descriptor folder;
    if (HRESULT opened = OpenFolder(folderPath, location.chosen, folder); FAILED(opened)) return opened;
    std::string databasePath;
    if (HRESULT found = FolderPath(folder, databasePath); FAILED(found)) return found;
    databasePath += (databasePath == "/" ? "" : "/") + name;
    if (create) {
        CreateIfMissing(folder, name);
    } else if (struct stat status{}; ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Anything at the name, a link included, is judged below.
        return errno == ENOENT ? S_OK : HresultFromErrno(errno);
    }
    if (HRESULT checked = CheckStore(folder, name, databasePath); FAILED(checked)) return checked;

    std::shared_ptr<SqliteStore> made(new SqliteStore());
    // The connection is owned also when opening failed. Every use of it is
    // under the store's own mutex, so SQLite's mutex on each call (one per
    // column read, millions in a walk) is left out.
    const int opened = sqlite3_open_v2(databasePath.c_str(), made->database_.put(),
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3* database = made->database_.get();
    if (opened != SQLITE_OK) return HresultFromSqlite(sqlite3_extended_errcode(database));
    sqlite3_busy_timeout(database, BusyTimeoutMilliseconds);

    // The table and the index first: should making them fail (the index
    // reads every rule, and may meet a damaged page), the store's own journal
    // puts it back as it was. Then WAL with synchronous=NORMAL, which loses
    // nothing committed when a process is killed (only a power cut may) and
    // keeps a commit per Add cheap.
    if (int created = Execute(database, RuleStoreSchema); created != SQLITE_OK) return HresultFromSqlite(created);
    if (int indexed = Execute(database, NameIndex); indexed != SQLITE_OK) return HresultFromSqlite(indexed);
    Execute(database, "PRAGMA journal_mode=WAL");
    Execute(database, "PRAGMA synchronous=NORMAL");
    // A page cache of 64 KiB rather than SQLite's 2,000: a walk reads the
    // table once in store order, and an Add or a Remove touches a path of
    // the table and of the name index, so a larger cache spares little but
    // the system's own page cache would, and costs a small run most of its
    // memory.
    Execute(database, "PRAGMA cache_size=-64");
    if (HRESULT prepared = made->Prepare(); FAILED(prepared)) return prepared;
    store = std::move(made);
    return S_OK;
}

HRESULT SqliteStore::Prepare()
{
    sqlite3* database = database_.get();
    const int missing = MissingColumns(database);
    if (missing < 0) return HresultFromSqlite(sqlite3_errcode(database));
    missing_ = static_cast<unsigned>(missing);
    schemaVersion_ = SchemaVersion(database);
    const auto prepare = [database](const std::string& sql, SqliteStatement& statement) {
        return sqlite3_prepare_v3(database, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, statement.put(), nullptr);
    };
    std::string columns =
        "name, description, grouping, action, direction, enabled, protocol, local_ports, remote_addresses,"
        " profiles, interface_types";
    for (std::size_t i = 0; i < std::size(AddedColumns); ++i)
        columns += std::string(", ") + ((missing_ & (1u << i)) != 0 ? AddedColumns[i].value : AddedColumns[i].name);
    int code = prepare("DELETE FROM rules WHERE id = (SELECT min(id) FROM rules WHERE name = ?1)", remove_);
    if (code == SQLITE_OK) code = prepare("SELECT id, name FROM rules ORDER BY id", snapshot_);
    if (code == SQLITE_OK) code = prepare("SELECT count(*) FROM rules", count_);
    if (code == SQLITE_OK) code = prepare("SELECT " + columns + " FROM rules WHERE id = ?1", read_);
    if (code == SQLITE_OK)
        code = prepare("SELECT id, " + columns + " FROM rules WHERE id BETWEEN ?1 AND ?2 ORDER BY id", readRange_);
    // A table that lacks columns gets them at its first change, which then
    // prepares these.
    insert_.reset();
    change_.reset();
    if (code == SQLITE_OK && missing_ == 0)
        code = prepare("INSERT INTO rules (" + columns +
                           ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
                       insert_);
    if (code == SQLITE_OK && missing_ == 0)
        code = prepare(
            "UPDATE rules SET name = ?1, description = ?2, grouping = ?3, action = ?4, direction = ?5,"
            " enabled = ?6, protocol = ?7, local_ports = ?8, remote_addresses = ?9, profiles = ?10,"
            " interface_types = ?11, remote_ports = ?12, local_addresses = ?13, application_name = ?14,"
            " service_name = ?15, edge_traversal = ?16 WHERE id = ?17",
            change_);
    return code == SQLITE_OK ? S_OK : HresultFromSqlite(code);
}

HRESULT SqliteStore::AddMissingColumns()
{
    if (missing_ == 0) return S_OK;
    sqlite3* database = database_.get();
    // Under the write lock the table is as it is: another process may have
    // added the columns since this one looked.
    if (const int begun = Execute(database, "BEGIN IMMEDIATE"); begun != SQLITE_OK) return HresultFromSqlite(begun);
    int code = SQLITE_OK;
    const int missing = MissingColumns(database);
    if (missing < 0) code = sqlite3_errcode(database);
    for (std::size_t i = 0; code == SQLITE_OK && i < std::size(AddedColumns); ++i)
        if ((missing & (1 << i)) != 0)
            code = Execute(database, (std::string("ALTER TABLE rules ADD COLUMN ") + AddedColumns[i].definition).c_str());
    if (code == SQLITE_OK) code = Execute(database, "COMMIT");
    if (code != SQLITE_OK) {
        Execute(database, "ROLLBACK");
        return HresultFromSqlite(code);
    }
    return Prepare();
}

HRESULT SqliteStore::FollowSchema()
{
    if (missing_ == 0 || SchemaVersion(database_.get()) == schemaVersion_) return S_OK;
    return Prepare();
}

HRESULT SqliteStore::Insert(const RuleRecord& rule)
{
    const RuleTexts texts(rule);
    std::lock_guard lock(mutex_);
    if (const HRESULT added = AddMissingColumns(); FAILED(added)) return added;
    const StatementUse statement(insert_.get());
    BindRule(statement.get(), rule, texts);
    const int code = sqlite3_step(statement.get());
    return code == SQLITE_DONE ? S_OK : HresultFromSqlite(code);
}

HRESULT SqliteStore::RemoveFirstNamed(std::wstring_view name)
{
    const std::string text = ToUtf8(name);
    std::lock_guard lock(mutex_);
    const StatementUse statement(remove_.get());
    BindText(statement.get(), 1, text);
    const int code = sqlite3_step(statement.get());
    return code == SQLITE_DONE ? S_OK : HresultFromSqlite(code);
}

HRESULT SqliteStore::Snapshot(RuleSnapshot& rules)
{
    rules.Clear();
    std::lock_guard lock(mutex_);
    const StatementUse statement(snapshot_.get());
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const RuleKey key = sqlite3_column_int64(statement.get(), 0);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        const std::string_view name(text == nullptr ? "" : text,
                                    text == nullptr ? 0 : static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 1)));
        // UTF-8 of ASCII is the name itself, kept as it is.
        if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            rules.AddAscii(key, name);
        else
            rules.Add(key, FromUtf8(name));
    }
    if (code != SQLITE_DONE) {
        rules.Clear();
        return HresultFromSqlite(code);
    }
    return S_OK;
}

HRESULT SqliteStore::Count(LONG& count)
{
    std::lock_guard lock(mutex_);
    const StatementUse statement(count_.get());
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_ROW) return HresultFromSqlite(code);
    count = static_cast<LONG>(sqlite3_column_int64(statement.get(), 0));
    return S_OK;
}

HRESULT SqliteStore::Read(RuleKey key, RuleRecord& rule)
{
    std::lock_guard lock(mutex_);
    if (const HRESULT followed = FollowSchema(); FAILED(followed)) return followed;
    const StatementUse statement(read_.get());
    sqlite3_stmt* s = statement.get();
    sqlite3_bind_int64(s, 1, key);
    const int code = sqlite3_step(s);
    if (code == SQLITE_DONE) return RuleGone;
    if (code != SQLITE_ROW) return HresultFromSqlite(code);
    ReadRow(s, 0, rule);
    return S_OK;
}

HRESULT SqliteStore::ReadMany(std::span<const RuleKey> keys, std::vector<std::optional<RuleRecord>>& found)
{
    // The records found holds already are read into, texts and all.
    found.resize(keys.size());
    if (keys.empty()) return S_OK;
    std::lock_guard lock(mutex_);
    if (const HRESULT followed = FollowSchema(); FAILED(followed)) return followed;
    // The keys come in id order: one range, one statement, one read
    // transaction. A row in the range that keys do not name was added since
    // the snapshot and is passed over.
    const StatementUse statement(readRange_.get());
    sqlite3_stmt* s = statement.get();
    sqlite3_bind_int64(s, 1, keys.front());
    sqlite3_bind_int64(s, 2, keys.back());
    std::size_t next = 0;
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        const RuleKey id = sqlite3_column_int64(s, 0);
        for (; next < keys.size() && keys[next] < id; ++next) found[next].reset();  // gone since
        if (next == keys.size()) break;
        if (keys[next] != id) continue;
        if (!found[next]) found[next].emplace();
        ReadRow(s, 1, *found[next]);
        ++next;
    }
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        found.assign(keys.size(), std::nullopt);
        return HresultFromSqlite(code);
    }
    for (; next < keys.size(); ++next) found[next].reset();
    return S_OK;
}

HRESULT SqliteStore::Change(RuleKey key, const RuleRecord& rule)
{
    const RuleTexts texts(rule);
    std::lock_guard lock(mutex_);
    if (const HRESULT added = AddMissingColumns(); FAILED(added)) return added;
    const StatementUse statement(change_.get());
    BindRule(statement.get(), rule, texts);
    sqlite3_bind_int64(statement.get(), 17, key);
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_DONE) return HresultFromSqlite(code);
    return sqlite3_changes(database_.get()) == 1 ? S_OK : RuleGone;
}

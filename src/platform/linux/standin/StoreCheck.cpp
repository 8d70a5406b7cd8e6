#include "platform/linux/standin/StoreCheck.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/linux/standin/SqliteOwners.h"
#include "platform/linux/standin/SqliteStore.h"
#include "platform/linux/standin/StoreResults.h"

namespace {

constexpr std::size_t HeaderSize = 100;
constexpr int ProbeBusyMilliseconds = 30000;

// What lies at the store's name and beside it.
struct StoreFiles {
    std::uint64_t size = 0;
    char header[HeaderSize] = {};
    bool wal = false, shm = false;
    std::uint64_t walSize = 0;
    bool hotJournal = false;  // a -journal that SQLite would roll back into the store
};

std::uint32_t BigEndian(const char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Reads up to size bytes from the start; how many it got, -1 on an error.
ssize_t ReadStart(int fd, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Opens a file of the folder for reading, only when it is a regular file.
// Its type is looked at first, so that a device is never opened (opening
// some has effects of its own); O_NONBLOCK keeps a FIFO swapped in meanwhile
// from waiting for a writer and O_NOCTTY a terminal from becoming this
// process's, and the type is checked again on the descriptor itself.
HRESULT OpenRegular(const Descriptor& folder, const std::string& name, Descriptor& file, struct stat& status)
{
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return HresultFromErrno(errno);
    if (S_ISLNK(status.st_mode)) return StoppedOnSymlink;
    if (!S_ISREG(status.st_mode)) return OpenFailed;
    Descriptor opened(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) return HresultFromErrno(errno);
    if (::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode)) return OpenFailed;
    file = std::move(opened);
    return S_OK;
}

// A file SQLite keeps beside the store: absent, or a regular file (SQLite
// would follow a link there, and wait on a FIFO).
HRESULT Companion(const Descriptor& folder, const std::string& name, bool& exists, std::uint64_t& size,
                  char* firstByte)
{
    exists = false;
    struct stat status{};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? S_OK : HresultFromErrno(errno);
    Descriptor file;
    if (HRESULT opened = OpenRegular(folder, name, file, status); FAILED(opened)) return opened;
    exists = true;
    size = static_cast<std::uint64_t>(status.st_size);
    if (firstByte != nullptr && ReadStart(file.get(), firstByte, 1) != 1) *firstByte = 0;
    return S_OK;
}

HRESULT Inspect(const Descriptor& folder, const std::string& name, StoreFiles& files)
{
    Descriptor store;
    struct stat status{};
    if (HRESULT opened = OpenRegular(folder, name, store, status); FAILED(opened)) return opened;
    files.size = static_cast<std::uint64_t>(status.st_size);
    const ssize_t got = ReadStart(store.get(), files.header, HeaderSize);
    if (got < 0) return OpenFailed;
    if (files.size > 0 && static_cast<std::size_t>(got) < HeaderSize) return FileCorrupt;

    std::uint64_t ignored = 0;
    bool journal = false;
    char journalStart = 0;
    for (HRESULT result : {Companion(folder, name + "-wal", files.wal, files.walSize, nullptr),
                           Companion(folder, name + "-shm", files.shm, ignored, nullptr),
                           Companion(folder, name + "-journal", journal, ignored, &journalStart)})
        if (FAILED(result)) return result;
    // SQLite rolls back a journal that is not empty and whose header was not
    // zeroed; one that another process is still writing is taken for hot too,
    // which costs only a copy below.
    files.hotJournal = journal && journalStart != 0;
    return S_OK;
}

// The header's own account of the file: SQLite's mark, a page size it can
// have, and whole pages, as many as the header counts when it keeps that
// count. With a log or a journal to replay, the store may lack pages that
// the replay gives it, so then only the mark and the page size are asked for.
HRESULT CheckHeader(const StoreFiles& files, bool replayBeside)
{
    static constexpr char Magic[] = "SQLite format 3";  // 16 bytes with its NUL
    if (std::memcmp(files.header, Magic, sizeof Magic) != 0) return FileCorrupt;
    const std::uint32_t field = BigEndian(files.header + 16, 2);
    const std::uint64_t pageSize = field == 1 ? 65536 : field;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return FileCorrupt;
    if (replayBeside) return S_OK;
    if (files.size % pageSize != 0) return FileCorrupt;
    const bool counted = BigEndian(files.header + 92, 4) == BigEndian(files.header + 24, 4);
    const std::uint32_t pages = BigEndian(files.header + 28, 4);
    if (counted && pages != 0 && files.size / pageSize < pages) return FileCorrupt;
    return S_OK;
}

// Calls visit for each row of a query; gives SQLite's code.
template <class Visit>
int ForEachRow(sqlite3* database, const char* sql, Visit visit)
{
    SqliteStatement statement;
    int code = sqlite3_prepare_v2(database, sql, -1, statement.put(), nullptr);
    if (code != SQLITE_OK) return code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) visit(statement.get());
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// Whether the database may become a store. A rules table needs exactly the
// columns of RuleStoreSchema, but for any of those an earlier version did
// not have (AddedColumns, added at the first change), with id the rowid (an integer primary key with
// no index of its own), since store order is id order and Insert leaves id to
// SQLite; its first and last rule must read. No rules table at all is fine:
// Open makes it.
HRESULT CheckContents(sqlite3* database)
{
    // The names Open will create: anything but a table and an index there
    // would make the creation fail after the journal mode was switched.
    std::string rulesType, indexType;
    int code = ForEachRow(database,
                          "SELECT lower(name), type FROM sqlite_master WHERE type <> 'trigger'"
                          " AND (name = 'rules' COLLATE NOCASE OR name = 'rules_by_name' COLLATE NOCASE)",
                          [&](sqlite3_stmt* row) {
                              (ColumnText(row, 0) == "rules" ? rulesType : indexType) = ColumnText(row, 1);
                          });
    if (code != SQLITE_OK) return HresultFromSqlite(code);
    if (!indexType.empty() && indexType != "index") return BadFormat;
    if (rulesType.empty()) return S_OK;
    if (rulesType != "table") return BadFormat;

    static constexpr std::array<std::string_view, 12> Expected{
        "action", "description", "direction", "enabled", "grouping", "id", "interface_types", "local_ports",
        "name", "profiles", "protocol", "remote_addresses"};  // sorted
    std::vector<std::string> columns;
    bool idIsTheOnlyKey = true;
    code = ForEachRow(database, "SELECT lower(name), pk FROM pragma_table_info('rules')", [&](sqlite3_stmt* row) {
        columns.push_back(ColumnText(row, 0));
        idIsTheOnlyKey = idIsTheOnlyKey && (sqlite3_column_int(row, 1) != 0) == (columns.back() == "id");
    });
    if (code != SQLITE_OK) return HresultFromSqlite(code);
    bool keyHasAnIndex = false;
    code = ForEachRow(database, "SELECT 1 FROM pragma_index_list('rules') WHERE origin = 'pk'",
                      [&](sqlite3_stmt*) { keyHasAnIndex = true; });
    if (code != SQLITE_OK) return HresultFromSqlite(code);
    // The added columns that are there, each once, then the earlier ones.
    for (const AddedColumn& added : AddedColumns)
        if (const auto found = std::find(columns.begin(), columns.end(), added.name); found != columns.end())
            columns.erase(found);
    std::sort(columns.begin(), columns.end());
    if (!std::equal(columns.begin(), columns.end(), Expected.begin(), Expected.end()) || !idIsTheOnlyKey ||
        keyHasAnIndex)
        return BadFormat;

    // The two ends of the table: a path from the root to its first and its
    // last leaf, a few pages however many rules there are.
    // (One query each: SQLite walks straight to an end only for a lone min or max.)
    for (const char* end : {"SELECT min(id) FROM rules", "SELECT max(id) FROM rules"})
        if (code = ForEachRow(database, end, [](sqlite3_stmt*) {}); code != SQLITE_OK) return HresultFromSqlite(code);
    return S_OK;
}

// A path as a URI filename: every byte but the plainest escaped.
std::string UriOf(const std::string& path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) != 0 || c == '/' || c == '.' || c == '-' || c == '_') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += Hex[c >> 4];
            uri += Hex[c & 15];
        }
    }
    return uri;
}

HRESULT CheckDatabase(const std::string& uri, int flags)
{
    SqliteDatabase database;
    const int opened = sqlite3_open_v2(uri.c_str(), database.put(), flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (opened != SQLITE_OK) return HresultFromSqlite(database ? sqlite3_extended_errcode(database.get()) : opened);
    sqlite3_busy_timeout(database.get(), ProbeBusyMilliseconds);
    return CheckContents(database.get());
}

void RemoveFolder(const char* path) noexcept
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
using ScratchFolder = Owner<const char*, decltype(&RemoveFolder), RemoveFolder>;

HRESULT CopyFile(const Descriptor& fromFolder, const std::string& fromName, const std::string& to)
{
    Descriptor from;
    struct stat status{};
    if (HRESULT opened = OpenRegular(fromFolder, fromName, from, status); FAILED(opened)) return opened;
    const Descriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!copy) return HresultFromErrno(errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return OpenFailed;
        if (got == 0) return S_OK;
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(copy.get(), buffer.data() + written, static_cast<std::size_t>(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return FromWin32(112);  // ERROR_DISK_FULL, or as good as
            written += n;
        }
    }
}

// A log or a journal that SQLite would replay into the store, with nothing
// to read it by without writing: the store and it are copied to a folder of
// this process's own, SQLite recovers the copy, and the copy is judged,
// header included, as the store would be after its recovery.
HRESULT CheckRecoveredCopy(const Descriptor& folder, const std::string& name, const StoreFiles& files)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr && *temporary == '/' ? temporary : "/tmp") +
                          "/vek-firewall-check-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return HresultFromErrno(errno);
    const ScratchFolder scratch(pattern.c_str());
    const std::string copy = pattern + "/store";
    if (HRESULT copied = CopyFile(folder, name, copy); FAILED(copied)) return copied;
    const std::string companion = files.hotJournal ? "-journal" : "-wal";
    if (HRESULT copied = CopyFile(folder, name + companion, copy + companion); FAILED(copied)) return copied;
    if (HRESULT checked = CheckDatabase(UriOf(copy), SQLITE_OPEN_READWRITE); FAILED(checked)) return checked;
    // Closed, the copy holds everything SQLite recovered into it.
    const Descriptor copyFolder(::open(pattern.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    StoreFiles recovered;
    if (HRESULT inspected = Inspect(copyFolder, "store", recovered); FAILED(inspected)) return inspected;
    return recovered.size == 0 ? S_OK : CheckHeader(recovered, false);
}

// The check of the store as Inspect found it.
HRESULT CheckInspected(const Descriptor& folder, const std::string& name, const std::string& path,
                       const StoreFiles& files)
{
    const bool logToReplay = files.wal && files.walSize > 0;
    if (files.size > 0)
        if (HRESULT header = CheckHeader(files, logToReplay || files.hotJournal); FAILED(header)) return header;
    if (files.size == 0 && !logToReplay && !files.hotJournal) return S_OK;  // a new store

    // Which reading changes nothing. With the log and its shared memory both
    // there, SQLite reads them without writing when told the memory is read
    // only. With neither a log to replay nor a hot journal, the store alone
    // is the database: read as immutable, SQLite opens nothing beside it. A
    // log without its memory, or a hot journal, cannot be read without
    // writing, so a copy is.
    if (files.wal && files.shm && !files.hotJournal)
        return CheckDatabase(UriOf(path) + "?mode=ro&readonly_shm=1", SQLITE_OPEN_READONLY);
    if (!logToReplay && !files.hotJournal) return CheckDatabase(UriOf(path) + "?mode=ro&immutable=1", SQLITE_OPEN_READONLY);
    return CheckRecoveredCopy(folder, name, files);
}

bool SameFiles(const StoreFiles& a, const StoreFiles& b)
{
    return a.size == b.size && std::memcmp(a.header, b.header, HeaderSize) == 0 && a.wal == b.wal &&
           a.shm == b.shm && a.walSize == b.walSize && a.hotJournal == b.hotJournal;
}

}  // namespace

HRESULT CheckStore(const Descriptor& folder, const std::string& name, const std::string& path)
{
    // Another run using the store makes and removes its -journal, -wal and
    // -shm as it goes (a transaction in rollback mode while it creates the
    // table, the log and its memory until its last connection closes). A
    // companion that went away between being seen and being read, or files
    // that changed while they were judged, are such a run at work, not a
    // fault of the store: the check is made again on what is there now. A
    // store that stays as it was gets its answer the first time.
    constexpr int Attempts = 50;
    HRESULT result = PathNotFound;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0) ::usleep(2000);
        StoreFiles before;
        result = Inspect(folder, name, before);
        if (result == PathNotFound) continue;
        if (FAILED(result)) return result;
        result = CheckInspected(folder, name, path, before);
        if (SUCCEEDED(result)) return result;
        StoreFiles after;
        const HRESULT again = Inspect(folder, name, after);
        if (result != PathNotFound && SUCCEEDED(again) && SameFiles(before, after)) return result;
    }
    return result;
}

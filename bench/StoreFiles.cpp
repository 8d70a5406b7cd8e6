#include "StoreFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/linux/standin/SqliteStore.h"

namespace fs = std::filesystem;

std::string StorePath(const std::string& folder) { return folder + "/rules.db"; }

void RemoveStore(const std::string& folder)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(StorePath(folder) + suffix);
}

void MakeEmptyStore(const std::string& folder)
{
    RemoveStore(folder);
    SqliteDatabase db;
    const std::string path = StorePath(folder);
    if (sqlite3_open_v2(path.c_str(), db.put(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot make " + path);
    for (const char* sql : {RuleStoreSchema, "CREATE INDEX IF NOT EXISTS rules_by_name ON rules(name);",
                            "PRAGMA journal_mode=WAL"})
        if (sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("making the store: ") + sqlite3_errmsg(db.get()));
}

void SyncFile(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = file >= 0 && fsync(file) == 0;
    if (file >= 0) close(file);
    if (!synced) throw std::runtime_error("cannot flush " + path);
}

void CopyStore(const std::string& source, const std::string& folder)
{
    RemoveStore(folder);
    fs::copy_file(source, StorePath(folder));
    SyncFile(StorePath(folder));
}

Database::Database(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), db_.put(), SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(db_.get(), 5000);
}

void Database::Exec(const char* sql)
{
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(db_.get()));
}

SqliteStatement Database::Prepare(const char* sql)
{
    SqliteStatement statement;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, statement.put(), nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(db_.get()));
    return statement;
}

long Database::Count(const char* sql)
{
    SqliteStatement statement;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, statement.put(), nullptr) != SQLITE_OK ||
        sqlite3_step(statement.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(statement.get(), 0);
}

std::string CheckStore(const std::string& folder, long rules, long prefixed)
{
    // The stand-in makes its store at the first Add: a run that added
    // nothing leaves none, which holds no rule.
    long all = 0, tool = 0;
    if (fs::exists(StorePath(folder))) {
        Database store(StorePath(folder));
        all = store.Count("SELECT count(*) FROM rules");
        tool = store.Count("SELECT count(*) FROM rules WHERE substr(name, 1, 18) = 'Vek.Firewall.Rules'");
    }
    if (all == rules && tool == prefixed) return {};
    return "store has " + std::to_string(all) + " rules, " + std::to_string(tool) + " of the tool; expected " +
           std::to_string(rules) + " and " + std::to_string(prefixed);
}

// The SQLite read floor: what reading every rule of the stand-in's store
// costs on this machine with nothing else. It opens the store as the Linux
// stand-in does (its table and index statements, WAL, synchronous=NORMAL,
// the same busy timeout) and reads every column of every rule, in store
// order, in one statement: one read transaction, no COM, no wide text. It
// prints the rules read and the bytes of their texts.
//   vek-bench-sqlite-floor STORE
#include <sqlite3.h>

#include <cstdio>

#include "platform/linux/standin/SqliteOwners.h"
#include "platform/linux/standin/SqliteStore.h"

namespace {

constexpr int BusyTimeoutMilliseconds = 30000;  // the stand-in's
constexpr char NameIndex[] = "CREATE INDEX IF NOT EXISTS rules_by_name ON rules(name);";
// The columns the stand-in reads a rule by, in its order.
constexpr char ReadAll[] =
    "SELECT id, name, description, grouping, action, direction, enabled, protocol, local_ports, remote_addresses,"
    " profiles, interface_types, remote_ports, local_addresses, application_name, service_name, edge_traversal"
    " FROM rules ORDER BY id";

int Fail(sqlite3* database)
{
    std::fprintf(stderr, "SQL failed: %s\n", sqlite3_errmsg(database));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek-bench-sqlite-floor STORE\n");
        return 2;
    }
    SqliteDatabase database;
    if (sqlite3_open_v2(argv[1], database.put(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
        return Fail(database.get());
    sqlite3* db = database.get();
    sqlite3_busy_timeout(db, BusyTimeoutMilliseconds);
    for (const char* sql : {RuleStoreSchema, NameIndex, "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                            "PRAGMA cache_size=-64"})
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(db);
    SqliteStatement read;
    if (sqlite3_prepare_v2(db, ReadAll, -1, read.put(), nullptr) != SQLITE_OK) return Fail(db);
    long long rules = 0, bytes = 0, numbers = 0;
    int code;
    sqlite3_stmt* s = read.get();
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        ++rules;
        for (int column = 1; column < sqlite3_column_count(s); ++column) {
            if (sqlite3_column_type(s, column) == SQLITE_INTEGER) {
                numbers += sqlite3_column_int64(s, column);
            } else {
                sqlite3_column_text(s, column);
                bytes += sqlite3_column_bytes(s, column);
            }
        }
    }
    if (code != SQLITE_DONE) return Fail(db);
    // The sum of the numbers is printed so that no read is left out.
    std::printf("rules %lld, text bytes %lld, numbers %lld\n", rules, bytes, numbers);
    return 0;
}

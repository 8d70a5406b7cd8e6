#include "ChildModes.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Processes.h"
#include "platform/linux/standin/SqliteStore.h"

namespace {

// The rules' texts as the store keeps them (UTF-8).
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
// The u8 literals fix these bytes as UTF-8 whatever encoding the narrow literals are compiled in.
const char* const ToolDescription = Utf8(u8"此规则由 Vek 防火墙规则批量添加工具创建。");
const char* const ToolGroup = Utf8(u8"Vek防火墙规则");
constexpr std::string_view Prefix = "Vek.Firewall.Rules";

// The stand-in's table, and the index by name it keeps beside it.
constexpr char NameIndex[] = "CREATE INDEX IF NOT EXISTS rules_by_name ON rules(name);";

// Owns the connection for one run. Statements prepared from it must be gone before it is, so
// callers declare them after the Store.
class Store {
public:
    Store()
    {
        const char* path = std::getenv("VEK_FIREWALL_STORE");
        if (path == nullptr ||
            sqlite3_open_v2(path, db_.put(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the store");
        sqlite3_busy_timeout(db_.get(), 30000);
        Exec("PRAGMA journal_mode=WAL");
        // In WAL mode this leaves the disk flush to checkpoints instead of making one at each
        // commit.
        Exec("PRAGMA synchronous=NORMAL");
        Exec(RuleStoreSchema);
        // The index names the rules table, so the schema has to run first.
        Exec(NameIndex);
    }

    void Exec(const char* sql)
    {
        if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }
    SqliteStatement Prepare(const char* sql)
    {
        SqliteStatement statement;
        if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, statement.put(), nullptr) != SQLITE_OK)
            Fail();
        return statement;
    }
    // Steps a statement that gives no rows, then resets it.
    void Run(sqlite3_stmt* statement)
    {
        const int code = sqlite3_step(statement);
        // The reset comes before the check so that the statement can be bound again; its bindings
        // stay in place until they are replaced.
        sqlite3_reset(statement);
        if (code != SQLITE_DONE) Fail();
    }
    [[noreturn]] void Fail() { throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(db_.get())); }

private:
    SqliteDatabase db_;
};

void BindText(sqlite3_stmt* statement, int index, std::string_view text)
{
    // SQLITE_STATIC means SQLite keeps the pointer and makes no copy: the text must stay alive and
    // unchanged until the statement has been stepped. The explicit length lets a slice without a
    // closing NUL be bound.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

long SqliteAdd(const std::string& textsPath)
{
    const std::string texts = ReadWholeFile(textsPath);
    Store store;
    const SqliteStatement insert = store.Prepare(
                     "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol,"
                     " local_ports, remote_addresses, profiles, interface_types)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    sqlite3_stmt* s = insert.get();
    long count = 0;
    std::string name(Prefix);
    // A last line without LF still counts, and a closing LF adds no empty rule: "a\nb\n" gives the
    // slices 0-1 and 2-3, then start is 4, the size, and the loop ends with 2 rules.
    for (std::size_t start = 0, end; start < texts.size(); start = end + 1) {
        end = texts.find('\n', start);
        if (end == std::string::npos) end = texts.size();
        // Cuts off the previous rule's number, leaving the prefix for the next one.
        name.resize(Prefix.size());
        name += std::to_string(++count);
        BindText(s, 1, name);
        BindText(s, 2, ToolDescription);
        BindText(s, 3, ToolGroup);
        sqlite3_bind_int(s, 4, 1);
        // These fixed values match the tool's rules that MakeDeleteTemplate seeds; change both
        // together.
        sqlite3_bind_int(s, 5, 1);
        sqlite3_bind_int(s, 6, 1);
        sqlite3_bind_int(s, 7, 6);
        BindText(s, 8, "*");
        BindText(s, 9, std::string_view(texts).substr(start, end - start));
        sqlite3_bind_int(s, 10, 0x7FFFFFFF);
        BindText(s, 11, "All");
        store.Run(s);
    }
    return count;
}

long SqliteDelete()
{
    Store store;
    // The stand-in's enumeration walks a snapshot of the names in store order.
    std::vector<std::string> names;
    {
        const SqliteStatement walk = store.Prepare("SELECT id, name FROM rules ORDER BY id");
        int code;
        while ((code = sqlite3_step(walk.get())) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(walk.get(), 1));
            names.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(walk.get(), 1)));
        }
        // The loop also ends on an error, which must not pass for a complete list.
        if (code != SQLITE_DONE) store.Fail();
    }
    // Removes one row per run, the lowest id with that name. A name held by two rules is in the
    // snapshot twice, so each pass takes one of them.
    const SqliteStatement remove = store.Prepare("DELETE FROM rules WHERE id = (SELECT min(id) FROM rules WHERE name = ?1)");
    long removed = 0;
    for (const std::string& name : names) {
        if (name.compare(0, Prefix.size(), Prefix) != 0) continue;
        BindText(remove.get(), 1, name);
        store.Run(remove.get());
        ++removed;
    }
    return removed;
}

}  // namespace

int RunChildMode(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[2] : "";
    try {
        long result = 0;
        // Without a texts path, sqlite-add falls through to the unknown-mode branch and exit code
        // 2.
        if (mode == "sqlite-add" && argc > 3) {
            result = SqliteAdd(argv[3]);
        } else if (mode == "sqlite-delete") {
            result = SqliteDelete();
        } else {
            std::fprintf(stderr, "unknown child mode: %s\n", mode.c_str());
            return 2;
        }
        std::printf("result %ld\n", result);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}

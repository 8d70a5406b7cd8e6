#include "SeededStores.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "AddressData.h"
#include "Programs.h"
#include "StoreFiles.h"
#include "Workspace.h"

namespace {

// The texts the tool gives its rules, as the store keeps them (UTF-8).
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
const char* const ToolDescription = Utf8(u8"此规则由 Vek 防火墙规则批量添加工具创建。");
const char* const ToolGroup = Utf8(u8"Vek防火墙规则");

constexpr char Columns[] =
    "name, description, grouping, action, direction, enabled, protocol, local_ports, remote_addresses, profiles,"
    " interface_types, remote_ports, local_addresses, application_name, service_name, edge_traversal";
constexpr int ColumnCount = 16;

// Fills a new empty store by SQL, in one transaction, one rule at a time.
class Seeder {
public:
    // With attach, the store at that path is there as "made" to read from.
    explicit Seeder(const std::string& folder, const std::string& attach = {}) : store_(StorePath(folder))
    {
        if (!attach.empty()) {
            const SqliteStatement statement = store_.Prepare("ATTACH DATABASE ?1 AS made");
            sqlite3_bind_text(statement.get(), 1, attach.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement.get()) != SQLITE_DONE) throw std::runtime_error("cannot attach " + attach);
        }
        store_.Exec("BEGIN");
        insert_ = store_.Prepare((std::string("INSERT INTO rules (") + Columns +
                                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, '*', '*', '', '', 0)")
                                     .c_str());
        copy_ = store_.Prepare((std::string("INSERT INTO rules (") + Columns +
                                ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)")
                                   .c_str());
    }

    Database& Store() { return store_; }

    void Tool(long number)
    {
        Add("Vek.Firewall.Rules" + std::to_string(number), ToolDescription, ToolGroup, 1, "*",
            AddressLine(static_cast<std::size_t>(number - 1)), 0x7FFFFFFF);
    }

    void Other(long number)
    {
        Add("Other program rule " + std::to_string(number), "Made by another program", "Other program",
            static_cast<int>(number % 2), "443", AddressLine(static_cast<std::size_t>(number)), 7);
    }

    // The row a statement of Columns stands on, as it is.
    void Copy(sqlite3_stmt* row)
    {
        sqlite3_stmt* s = copy_.get();
        for (int column = 0; column < ColumnCount; ++column)
            sqlite3_bind_value(s, column + 1, sqlite3_column_value(row, column));
        Step(s);
    }

    // Committed, with no -wal beside the file: the copies start from one file.
    void Finish()
    {
        insert_.reset();
        copy_.reset();
        store_.Exec("COMMIT");
        store_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }

private:
    void Add(const std::string& name, const char* description, const char* group, int action, const char* ports,
             const std::string& address, int profiles)
    {
        sqlite3_stmt* s = insert_.get();
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, description, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, group, -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 4, action);
        sqlite3_bind_int(s, 5, 1);  // inbound
        sqlite3_bind_int(s, 6, 1);  // enabled
        sqlite3_bind_int(s, 7, 6);  // TCP
        sqlite3_bind_text(s, 8, ports, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 9, address.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 10, profiles);
        sqlite3_bind_text(s, 11, "All", -1, SQLITE_STATIC);
        Step(s);
    }

    static void Step(sqlite3_stmt* s)
    {
        const int code = sqlite3_step(s);
        sqlite3_reset(s);
        if (code != SQLITE_DONE) throw std::runtime_error("insert failed");
    }

    Database store_;
    SqliteStatement insert_, copy_;
};

// `rules` of the tool's rules (tool(n) adds the n-th) with `unrelated`
// others spread evenly among them, the rest of the others after them.
void Spread(Seeder& seeder, long rules, long unrelated, const std::function<void(long)>& tool)
{
    const long spacing = unrelated > 0 ? std::max(1L, rules / unrelated) : rules + 1;
    long others = 0;
    for (long number = 1; number <= rules; ++number) {
        if ((number - 1) % spacing == 0 && others < unrelated) seeder.Other(++others);
        tool(number);
    }
    while (others < unrelated) seeder.Other(++others);
}

}  // namespace

std::string MakeDeleteTemplate(const std::string& folder, long rules, long unrelatedRules)
{
    MakeEmptyStore(folder);
    {
        Seeder seeder(folder);
        Spread(seeder, rules, unrelatedRules, [&](long number) { seeder.Tool(number); });
        seeder.Finish();
    }
    if (const std::string problem = CheckStore(folder, rules + unrelatedRules, rules); !problem.empty())
        throw std::runtime_error("seeding the store: " + problem);
    SyncFile(StorePath(folder));
    return StorePath(folder);
}

std::string SpreadOthersAmong(const std::string& folder, const std::string& madePath, long unrelatedRules)
{
    MakeEmptyStore(folder);
    long rules = 0;
    {
        Seeder seeder(folder, madePath);
        Database& store = seeder.Store();
        rules = store.Count("SELECT count(*) FROM made.rules");
        {
            const SqliteStatement read =
                store.Prepare((std::string("SELECT ") + Columns + " FROM made.rules ORDER BY id").c_str());
            Spread(seeder, rules, unrelatedRules, [&](long) {
                if (sqlite3_step(read.get()) != SQLITE_ROW) throw std::runtime_error("reading " + madePath);
                seeder.Copy(read.get());
            });
        }
        seeder.Finish();
    }
    if (const std::string problem = CheckStore(folder, rules + unrelatedRules, rules); !problem.empty())
        throw std::runtime_error("seeding the store: " + problem);
    SyncFile(StorePath(folder));
    return StorePath(folder);
}

SyncedTemplate MakeSyncedTemplate(const std::string& name, long entries, const std::vector<std::string>& sync,
                                  long unrelatedRules)
{
    const std::string made = MakeFolder(name + "/made");
    PlaceAddressFile(static_cast<std::size_t>(entries), made + "/ip.txt");
    const ChildLaunch launch = ToolCommandChild(made, "made", sync);
    if (const ChildRun run = RunChild(launch); run.exitCode != 0)
        throw std::runtime_error("the tool's sync making the store failed: " + ReadWholeFile(launch.stderrPath));
    SyncedTemplate result;
    result.folder = MakeFolder(name + "/template");
    SpreadOthersAmong(result.folder, StorePath(made), unrelatedRules);
    RemoveStore(made);
    Database store(StorePath(result.folder));
    result.rules = store.Count("SELECT count(*) FROM rules WHERE substr(name, 1, 18) = 'Vek.Firewall.Rules'");
    return result;
}

RuleTextBytes ToolRuleTextBytes(const std::string& folder)
{
    Database store(StorePath(folder));
    constexpr char tool[] = " FROM rules WHERE substr(name, 1, 18) = 'Vek.Firewall.Rules'";
    RuleTextBytes bytes;
    bytes.all = static_cast<double>(store.Count(
        (std::string("SELECT sum(length(CAST(name AS BLOB)) + length(CAST(description AS BLOB)) +"
                     " length(CAST(grouping AS BLOB)) + length(CAST(local_ports AS BLOB)) +"
                     " length(CAST(remote_addresses AS BLOB)) + length(CAST(interface_types AS BLOB)) +"
                     " length(CAST(remote_ports AS BLOB)) + length(CAST(local_addresses AS BLOB)) +"
                     " length(CAST(application_name AS BLOB)) + length(CAST(service_name AS BLOB)))") +
         tool)
            .c_str()));
    bytes.addresses = static_cast<double>(
        store.Count((std::string("SELECT sum(length(CAST(remote_addresses AS BLOB)))") + tool).c_str()));
    return bytes;
}

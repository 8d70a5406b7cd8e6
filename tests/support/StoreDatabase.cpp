#include "support/StoreDatabase.h"

#include <sqlite3.h>

#include <stdexcept>

#include "platform/linux/standin/SqliteStore.h"

namespace {

std::string Column(sqlite3_stmt* statement, int index)
{
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, index)) : "";
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

SqliteStatement Prepare(sqlite3* handle, const char* sql)
{
    SqliteStatement statement;
    if (sqlite3_prepare_v2(handle, sql, -1, statement.put(), nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(handle) + " in " + sql);
    return statement;
}

}  // namespace

StoreDatabase::StoreDatabase(const std::filesystem::path& path, Access access)
{
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), handle_.put(), flags, nullptr) != SQLITE_OK) {
        const std::string message = handle_ ? sqlite3_errmsg(handle_.get()) : "out of memory";
        throw std::runtime_error("cannot open the store " + path.string() + ": " + message);
    }
    sqlite3_busy_timeout(handle_.get(), 30000);
}

void StoreDatabase::CreateTable() { Exec(RuleStoreSchema); }

void StoreDatabase::CreateEarlierTable() { Exec(EarlierRuleStoreSchema); }

namespace {

// Whether the rules table lacks the columns after interface_types.
bool EarlierShape(sqlite3* handle)
{
    const SqliteStatement statement =
        Prepare(handle, "SELECT count(*) FROM pragma_table_info('rules') WHERE name = 'edge_traversal'");
    return sqlite3_step(statement.get()) == SQLITE_ROW && sqlite3_column_int(statement.get(), 0) == 0;
}

}  // namespace

void StoreDatabase::Exec(const std::string& statements)
{
    char* message = nullptr;
    if (sqlite3_exec(handle_.get(), statements.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(handle_.get());
        sqlite3_free(message);
        throw std::runtime_error("SQL failed: " + text);
    }
}

void StoreDatabase::Insert(const CaseRule& rule)
{
    if (!insert_) {
        earlierShape_ = EarlierShape(handle_.get());
        insert_ = Prepare(handle_.get(),
                          earlierShape_
                              ? "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol,"
                                " local_ports, remote_addresses, profiles, interface_types)"
                                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
                              : "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol,"
                                " local_ports, remote_addresses, profiles, interface_types, remote_ports,"
                                " local_addresses, application_name, service_name, edge_traversal)"
                                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    }
    sqlite3_stmt* insert = insert_.get();
    BindText(insert, 1, rule.name);
    BindText(insert, 2, rule.description);
    BindText(insert, 3, rule.grouping);
    sqlite3_bind_int(insert, 4, rule.action);
    sqlite3_bind_int(insert, 5, rule.direction);
    sqlite3_bind_int(insert, 6, rule.enabled);
    sqlite3_bind_int(insert, 7, rule.protocol);
    BindText(insert, 8, rule.localPorts);
    BindText(insert, 9, rule.remoteAddresses);
    sqlite3_bind_int64(insert, 10, rule.profiles);
    BindText(insert, 11, rule.interfaceTypes);
    if (!earlierShape_) {
        BindText(insert, 12, rule.remotePorts);
        BindText(insert, 13, rule.localAddresses);
        BindText(insert, 14, rule.applicationName);
        BindText(insert, 15, rule.serviceName);
        sqlite3_bind_int(insert, 16, rule.edgeTraversal);
    }
    const int stepped = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (stepped != SQLITE_DONE) throw std::runtime_error(std::string("inserting a rule failed: ") + sqlite3_errmsg(handle_.get()));
}

std::vector<std::pair<std::int64_t, CaseRule>> StoreDatabase::RulesWithIds()
{
    const bool earlier = EarlierShape(handle_.get());
    const SqliteStatement statement = Prepare(
        handle_.get(),
        earlier ? "SELECT id, name, description, grouping, action, direction, enabled, protocol, local_ports,"
                  " remote_addresses, profiles, interface_types, '*', '*', '', '', 0 FROM rules ORDER BY id"
                : "SELECT id, name, description, grouping, action, direction, enabled, protocol, local_ports,"
                  " remote_addresses, profiles, interface_types, remote_ports, local_addresses, application_name,"
                  " service_name, edge_traversal FROM rules ORDER BY id");
    sqlite3_stmt* s = statement.get();
    std::vector<std::pair<std::int64_t, CaseRule>> rules;
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(s)) == SQLITE_ROW) {
        CaseRule rule;
        rule.name = Column(s, 1);
        rule.description = Column(s, 2);
        rule.grouping = Column(s, 3);
        rule.action = sqlite3_column_int(s, 4);
        rule.direction = sqlite3_column_int(s, 5);
        rule.enabled = sqlite3_column_int(s, 6);
        rule.protocol = sqlite3_column_int(s, 7);
        rule.localPorts = Column(s, 8);
        rule.remoteAddresses = Column(s, 9);
        rule.profiles = sqlite3_column_int64(s, 10);
        rule.interfaceTypes = Column(s, 11);
        rule.remotePorts = Column(s, 12);
        rule.localAddresses = Column(s, 13);
        rule.applicationName = Column(s, 14);
        rule.serviceName = Column(s, 15);
        rule.edgeTraversal = sqlite3_column_int(s, 16);
        rules.emplace_back(sqlite3_column_int64(s, 0), std::move(rule));
    }
    if (stepped != SQLITE_DONE) throw std::runtime_error(std::string("reading the rules failed: ") + sqlite3_errmsg(handle_.get()));
    return rules;
}

std::vector<CaseRule> StoreDatabase::Rules()
{
    std::vector<CaseRule> rules;
    for (auto& [id, rule] : RulesWithIds()) rules.push_back(std::move(rule));
    return rules;
}

std::string StoreDatabase::IntegrityCheck()
{
    const SqliteStatement statement = Prepare(handle_.get(), "PRAGMA integrity_check");
    std::string answer;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) answer += Column(statement.get(), 0);
    return answer;
}

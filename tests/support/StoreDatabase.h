#pragma once
// The Linux stand-in's SQLite store as the tests see it: made with the
// store's own schema, rules put in and read back by plain SQL, as another
// program would. Every failure throws std::runtime_error with SQLite's message.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/standin/SqliteOwners.h"
#include "support/CaseFolder.h"

class StoreDatabase {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens the store at path; ReadWrite makes an empty file when there is none.
    explicit StoreDatabase(const std::filesystem::path& path, Access access = Access::ReadWrite);

    // Creates the rules table with the store's own schema, when it is missing.
    void CreateTable();
    // Creates it as an earlier version did, with the first eleven columns
    // only (EarlierRuleStoreSchema).
    void CreateEarlierTable();
    void Exec(const std::string& statements);

    // Appends a rule at the end of store order, its text bound as given. In
    // a table of the earlier shape only the first eleven fields are stored.
    void Insert(const CaseRule& rule);

    // Every rule with its id, in store order; the columns a table of the
    // earlier shape lacks read as their defaults.
    std::vector<std::pair<std::int64_t, CaseRule>> RulesWithIds();
    std::vector<CaseRule> Rules();

    // SQLite's integrity check: "ok" for a sound database.
    std::string IntegrityCheck();

private:
    SqliteDatabase handle_;
    SqliteStatement insert_;
    bool earlierShape_ = false;  // what insert_ was prepared for
};

// The rules table as versions before the last five properties made it, and
// as other programs may still make it.
inline constexpr char EarlierRuleStoreSchema[] =
    "CREATE TABLE IF NOT EXISTS rules ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL, description TEXT NOT NULL, grouping TEXT NOT NULL,"
    " action INTEGER NOT NULL, direction INTEGER NOT NULL, enabled INTEGER NOT NULL,"
    " protocol INTEGER NOT NULL, local_ports TEXT NOT NULL, remote_addresses TEXT NOT NULL,"
    " profiles INTEGER NOT NULL, interface_types TEXT NOT NULL);";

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
    void Exec(const std::string& statements);

    // Appends a rule at the end of store order, its text bound as given.
    void Insert(const CaseRule& rule);

    // Every rule with its id, in store order.
    std::vector<std::pair<std::int64_t, CaseRule>> RulesWithIds();
    std::vector<CaseRule> Rules();

    // SQLite's integrity check: "ok" for a sound database.
    std::string IntegrityCheck();

private:
    SqliteDatabase handle_;
    SqliteStatement insert_;
};

#pragma once
// The simulated firewall's rules, in a SQLite database. Every change is
// committed before the call returns; several processes may use one store at
// once (SQLite locking, with a busy timeout).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ComApi.h>

#include "RuleRecord.h"

struct sqlite3;
struct sqlite3_stmt;

// Where the store is: $VEK_FIREWALL_STORE, or by default
// ${XDG_STATE_HOME:-$HOME/.local/state}/vek-firewall/rules.db. Empty when
// there is no home folder to put it in.
std::string RuleStorePath();

// A rule as enumeration sees it: its place in store order and its name.
struct StoredRuleName {
    std::int64_t id;
    std::wstring name;
};

class RuleStore {
public:
    // Opens the store at path, creating it (folders 0700, file 0600) when it
    // does not exist. A file that cannot be opened, is not a database, fails
    // its integrity check or lacks the columns of a rule gives a negative
    // HRESULT and is left as it was.
    static HRESULT Open(const std::string& path, std::shared_ptr<RuleStore>& store);

    ~RuleStore();
    RuleStore(const RuleStore&) = delete;
    RuleStore& operator=(const RuleStore&) = delete;

    // Appends the rule at the end of store order.
    HRESULT Insert(const RuleRecord& rule);

    // Removes the first rule, in store order, named exactly name; none is no
    // change and success.
    HRESULT RemoveFirstNamed(std::wstring_view name);

    // Every rule's id and name, in store order.
    HRESULT Snapshot(std::vector<StoredRuleName>& rules);

private:
    explicit RuleStore(sqlite3* database) : database_(database) {}
    HRESULT Prepare();

    std::mutex mutex_;  // one statement at a time on the connection
    sqlite3* database_;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* snapshot_ = nullptr;
};

#pragma once
// The simulated firewall's rule store on Linux, a SQLite database. Every
// change is committed before the call returns; several processes may use one
// store at once (SQLite locking, with a busy timeout).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ComApi.h>

#include "platform/linux/standin/SqliteOwners.h"
#include "standin/RuleStore.h"

// Where the store is: $VEK_FIREWALL_STORE, or by default
// ${XDG_STATE_HOME:-$HOME/.local/state}/vek-firewall/rules.db.
struct RuleStoreLocation {
    std::string path;     // empty when there is no home folder to put it in
    bool chosen = false;  // given by VEK_FIREWALL_STORE: its folder is the user's choice
};
RuleStoreLocation FindRuleStore();

// The rules table. Other programs (and the tests) may create the table with
// this text and fill it by plain SQL; their rules are ordinary rules. The
// store also keeps an index by name beside it.
inline constexpr char RuleStoreSchema[] =
    "CREATE TABLE IF NOT EXISTS rules ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL, description TEXT NOT NULL, grouping TEXT NOT NULL,"
    " action INTEGER NOT NULL, direction INTEGER NOT NULL, enabled INTEGER NOT NULL,"
    " protocol INTEGER NOT NULL, local_ports TEXT NOT NULL, remote_addresses TEXT NOT NULL,"
    " profiles INTEGER NOT NULL, interface_types TEXT NOT NULL,"
    " remote_ports TEXT NOT NULL DEFAULT '*', local_addresses TEXT NOT NULL DEFAULT '*',"
    " application_name TEXT NOT NULL DEFAULT '', service_name TEXT NOT NULL DEFAULT '',"
    " edge_traversal INTEGER NOT NULL DEFAULT 0);";

// The columns after interface_types, which a store made by an earlier
// version (or by a program that knows only the first eleven) lacks, in the
// order of the schema. Such a store is read as it is, each missing column as
// its value for every rule (a new rule's default); the first change (an Add
// or a setter) adds the columns that are missing, so a run that only reads
// leaves it as it was.
struct AddedColumn {
    const char* name;
    const char* value;       // as an SQL literal
    const char* definition;  // as ALTER TABLE ... ADD COLUMN takes it
};
inline constexpr AddedColumn AddedColumns[] = {
    {"remote_ports", "'*'", "remote_ports TEXT NOT NULL DEFAULT '*'"},
    {"local_addresses", "'*'", "local_addresses TEXT NOT NULL DEFAULT '*'"},
    {"application_name", "''", "application_name TEXT NOT NULL DEFAULT ''"},
    {"service_name", "''", "service_name TEXT NOT NULL DEFAULT ''"},
    {"edge_traversal", "0", "edge_traversal INTEGER NOT NULL DEFAULT 0"},
};

class SqliteStore final : public RuleStore {
public:
    // Opens the store, creating it (folders 0700, file 0600) when it does not
    // exist. A file that is not a regular file, cannot be opened, is not a
    // database, is truncated or holds a rules table of another shape gives a
    // negative HRESULT and is left byte for byte as it was, with the files
    // beside it (StoreCheck.h). The file is never reached
    // through a symbolic link (ERROR_STOPPED_ON_SYMLINK), and a default folder
    // that belongs to another user or that group or others may write is
    // refused (E_ACCESSDENIED).
    static HRESULT Open(const RuleStoreLocation& location, std::shared_ptr<RuleStore>& store);
    // The same for a store that is there; S_OK and no store, with nothing
    // made, when nothing is at its name or at its folder's.
    static HRESULT OpenExisting(const RuleStoreLocation& location, std::shared_ptr<RuleStore>& store);

    // Reading: a rule's key is its id, and store order is id order.
    HRESULT Snapshot(RuleSnapshot& rules) override;
    HRESULT Read(RuleKey key, RuleRecord& rule) override;
    // Keys in id order, as a Snapshot gives them.
    HRESULT ReadMany(std::span<const RuleKey> keys, std::vector<std::optional<RuleRecord>>& found) override;
    HRESULT Count(LONG& count) override;

    // Changing: each change is a transaction of its own.
    HRESULT Insert(const RuleRecord& rule) override;
    HRESULT Change(RuleKey key, const RuleRecord& rule) override;
    HRESULT RemoveFirstNamed(std::wstring_view name) override;

private:
    SqliteStore() = default;
    static HRESULT Open(const RuleStoreLocation& location, bool create, std::shared_ptr<RuleStore>& store);
    // Prepares the statements for the table as it is now. Insert and Change
    // are prepared only for a table with every column.
    HRESULT Prepare();
    // Before a change: adds the columns the table lacks (AddedColumns).
    HRESULT AddMissingColumns();
    // Before a read of a table that lacked columns: prepares again when
    // another process has added them since.
    HRESULT FollowSchema();

    std::mutex mutex_;  // one statement at a time on the connection
    SqliteDatabase database_;
    // Declared after the connection: they are finalized before it closes.
    SqliteStatement insert_;
    SqliteStatement remove_;
    SqliteStatement snapshot_;
    SqliteStatement count_;
    SqliteStatement read_;
    SqliteStatement readRange_;
    SqliteStatement change_;
    unsigned missing_ = 0;  // bit i: AddedColumns[i] is not in the table
    int schemaVersion_ = 0;  // the schema the statements were prepared for
};

#pragma once
#include <string>
#include <vector>

// The stores the delete, start-up and sync comparisons start from, made
// once and copied before each run: the tool's rules with other programs'
// rules spread among them, as a machine used for a while holds them.

// A store in folder with that many of the tool's rules (inbound, TCP, allow,
// every port, AddressLine(n - 1) for rule n) and unrelatedRules others spread
// among them, made and filled by SQL; its path.
std::string MakeDeleteTemplate(const std::string& folder, long rules, long unrelatedRules);

// A store in folder holding the rules in the store at madePath (a store the
// tool made, by its own sync of a file) in their order, with unrelatedRules
// others spread among them as above; its path.
std::string SpreadOthersAmong(const std::string& folder, const std::string& madePath, long unrelatedRules);

// The store the tool's own sync (the arguments given) of the address file of
// that many entries leaves in an empty folder, with unrelatedRules others
// spread among its rules: made in the workspace folder name/template.
struct SyncedTemplate {
    std::string folder;
    long rules = 0;  // the tool's (a line that repeats another makes no rule of its own)
};
SyncedTemplate MakeSyncedTemplate(const std::string& name, long entries, const std::vector<std::string>& sync,
                                  long unrelatedRules);

// The bytes of the tool's rules' stored texts in the folder's store: every
// text column of each of its rules (name, description, grouping, local and
// remote ports and addresses, interface types, application, service), UTF-8
// as the store keeps them. Also the remote addresses' share of it.
struct RuleTextBytes {
    double all = 0;
    double addresses = 0;
};
RuleTextBytes ToolRuleTextBytes(const std::string& folder);

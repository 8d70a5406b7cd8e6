// The SQLite store as the simulated firewall's objects use it: every property
// in its column, names as given, which rule Remove takes, rules that other
// programs put in by SQL, and a walk while rules are removed and added.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/standin/SqliteStore.h"
#include "standin/RuleStore.h"
#include "support/StoreDatabase.h"
#include "support/StandInFixtures.h"

namespace {

using SqliteRules = StandInStore;

CaseRule DefaultRule(const std::string& name)
{
    return ParseRuleLine(name + "\t\t\t1\t1\t0\t256\t*\t*\t2147483647\tAll", false);
}

TEST_F(SqliteRules, NewRuleIsStoredWithWindowsDefaults)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"plain");
    ASSERT_EQ(rules->Add(rule.get()), S_OK);
    EXPECT_EQ(StoredRules(), std::vector<CaseRule>{DefaultRule("plain")});
}

TEST_F(SqliteRules, EveryPropertyReachesItsColumn)
{
    std::shared_ptr<RuleStore> store;
    ASSERT_EQ(SqliteStore::Open({store_.string(), true}, store), S_OK);
    RuleRecord rule;
    rule.name = L"Vek.Firewall.Rules1";
    rule.description = L"\u6b64\u89c4\u5219";
    rule.grouping = L"Vek\u9632\u706b\u5899";
    rule.action = NET_FW_ACTION_BLOCK;
    rule.direction = NET_FW_RULE_DIR_OUT;
    rule.enabled = true;
    rule.protocol = NET_FW_IP_PROTOCOL_TCP;
    rule.localPorts = L"80-443";
    rule.remoteAddresses = L"1.2.3.4,10.0.0.0/8";
    rule.profiles = NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC;
    rule.interfaceTypes = L"Lan";
    ASSERT_EQ(store->Insert(rule), S_OK);

    const CaseRule expected = ParseRuleLine(
        "Vek.Firewall.Rules1\t\xe6\xad\xa4\xe8\xa7\x84\xe5\x88\x99\tVek\xe9\x98\xb2\xe7\x81\xab\xe5\xa2\x99\t0\t2\t1\t6\t80-443\t"
        "1.2.3.4,10.0.0.0/8\t6\tLan",
        false);
    EXPECT_EQ(StoredRules(), std::vector<CaseRule>{expected});
    LONG count = 0;
    EXPECT_EQ(store->Count(count), S_OK);
    EXPECT_EQ(count, 1);
}

// A policy over a store that is not there yet reads it as empty and makes
// nothing (not the store, not its folders) until a rule is added.
TEST_F(SqliteRules, AMissingStoreReadsAsEmptyUntilTheFirstAdd)
{
    const std::filesystem::path store = dir_ / "a/b/c/rules.db";
    setenv("VEK_FIREWALL_STORE", store.c_str(), 1);
    ComPtr<INetFwRules> rules = OpenRules();
    ASSERT_TRUE(rules);
    LONG count = -1;
    EXPECT_EQ(rules->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(EnumeratedNames(rules.get()).empty());
    Bstr name = Text(L"nobody");
    EXPECT_EQ(rules->Remove(name.get()), S_OK);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));

    AddNamed(rules.get(), L"first");
    ASSERT_TRUE(std::filesystem::is_regular_file(store));
    EXPECT_EQ(StoreDatabase(store).Rules().size(), 1u);
    EXPECT_EQ(EnumeratedNames(rules.get()), std::vector<std::wstring>{L"first"});
}

TEST_F(SqliteRules, RemoveTakesTheFirstRuleOfThatNameInStoreOrder)
{
    ComPtr<INetFwRules> rules = OpenRules();
    AddNamed(rules.get(), L"twin", L"first");
    AddNamed(rules.get(), L"other");
    AddNamed(rules.get(), L"twin", L"second");

    Bstr twin = Text(L"twin"), missing = Text(L"nobody"), prefix = Text(L"twi");
    EXPECT_EQ(rules->Remove(missing.get()), S_OK);
    EXPECT_EQ(rules->Remove(prefix.get()), S_OK);
    EXPECT_EQ(rules->Remove(twin.get()), S_OK);

    const std::vector<CaseRule> rows = StoredRules();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "other");
    EXPECT_EQ(rows[1].description, "second");
}

TEST_F(SqliteRules, NamesKeepEmbeddedNulsThroughTheStore)
{
    ComPtr<INetFwRules> rules = OpenRules();
    const std::wstring name(L"a\0b", 3);
    AddNamed(rules.get(), name);
    EXPECT_EQ(EnumeratedNames(rules.get()), std::vector<std::wstring>{name});
    Bstr text = Text(name);
    EXPECT_EQ(rules->Remove(text.get()), S_OK);
    EXPECT_TRUE(StoredRules().empty());
}

// A walk keeps ASCII names a byte a character and others as wide text, side
// by side, each given back as it was stored: short and long (past what a
// name is widened in without a string of its own), one UTF-8 byte to four.
TEST_F(SqliteRules, AWalkGivesEveryNameAsStoredWhateverItsCharacters)
{
    ComPtr<INetFwRules> rules = OpenRules();
    const std::vector<std::wstring> names{L"Vek.Firewall.Rules1", L"防火墙规则", std::wstring(65, L'a'),
                                          L"x", std::wstring(100, L'规'), L"é😀z", std::wstring(300, L'b'),
                                          L"Vek.Firewall.Rules2"};
    for (const std::wstring& name : names) AddNamed(rules.get(), name);
    EXPECT_EQ(EnumeratedNames(rules.get()), names);
}

// A walk reads its rules many at a time, each batch into the records of the
// one before: a record keeps no text of the rule it held before, and a rule
// another program removed before its batch was read is gone.
TEST_F(SqliteRules, AWalkGivesEachRuleItsOwnTextsBatchAfterBatch)
{
    ComPtr<INetFwRules> rules = OpenRules();
    constexpr int Count = 200;
    const auto description = [](int i) { return std::wstring(static_cast<std::size_t>((Count - i) % 37), L'd') + std::to_wstring(i); };
    for (int i = 0; i < Count; ++i) AddNamed(rules.get(), L"r" + std::to_wstring(i), description(i));
    std::vector<std::wstring> read, expected;
    for (int i = 0; i < Count; ++i) expected.push_back(i == 150 || i == 151 || i == 199 ? L"(gone)" : description(i));
    WalkRules(rules.get(), [&](INetFwRule* rule) {
        // Rules of later batches, removed by plain SQL as the walk goes.
        if (read.empty()) StoreDatabase(store_).Exec("DELETE FROM rules WHERE name IN ('r150', 'r151', 'r199')");
        Bstr text;
        const HRESULT result = rule->get_Description(text.put());
        read.push_back(result == S_OK ? Whole(text) : result == RuleGone ? L"(gone)" : L"(failed)");
    });
    EXPECT_EQ(read, expected);
}

TEST_F(SqliteRules, RowsPutByPlainSqlAreOrdinaryRules)
{
    StoreDatabase store(store_);
    store.CreateTable();
    store.Exec(
        "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol, local_ports,"
        " remote_addresses, profiles, interface_types) VALUES"
        " ('by sql', '', '', 1, 1, 1, 6, '*', '*', 1, 'All'),"
        " (CAST(X'566B80' AS TEXT), '', '', 1, 1, 1, 6, '*', '*', 1, 'All')");

    ComPtr<INetFwRules> rules = OpenRules();
    // Bytes that are not UTF-8 read as U+FFFD.
    EXPECT_EQ(EnumeratedNames(rules.get()), (std::vector<std::wstring>{L"by sql", L"Vk\uFFFD"}));
    Bstr name = Text(L"by sql");
    EXPECT_EQ(rules->Remove(name.get()), S_OK);
    EXPECT_EQ(StoredRules().size(), 1u);
}

TEST_F(SqliteRules, EnumerationWalksTheSnapshotWhileRulesAreRemovedAndAdded)
{
    ComPtr<INetFwRules> rules = OpenRules();
    for (const wchar_t* name : {L"r1", L"r2", L"r3"}) AddNamed(rules.get(), name);

    std::vector<std::wstring> visited;
    Walk(rules.get(), [&](const std::wstring& name) {
        visited.push_back(name);
        Bstr text = Text(name);
        EXPECT_EQ(rules->Remove(text.get()), S_OK);
        if (name == L"r1") AddNamed(rules.get(), L"late");
    });

    EXPECT_EQ(visited, (std::vector<std::wstring>{L"r1", L"r2", L"r3"}));
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"late"});
}

TEST_F(SqliteRules, AWalkedRuleReadsAndChangesItsRow)
{
    // Made by another program after the policy: read from then on.
    ComPtr<INetFwRules> rules = OpenRules();
    StoreDatabase store(store_);
    store.CreateTable();
    store.Exec(
        "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol, local_ports,"
        " remote_addresses, profiles, interface_types) VALUES"
        " ('by sql', 'kept', '', 0, 2, 1, 6, '80', '192.0.2.1', 1, 'All'),"
        " ('second', '', '', 1, 1, 1, 17, '*', '*', 1, 'All')");
    ComPtr<INetFwRule> rule = FirstWalked(rules.get());
    ASSERT_TRUE(rule);
    Bstr addresses, wanted = Text(L"198.51.100.0/24");
    LONG protocol = 0;
    EXPECT_EQ(rule->get_Protocol(&protocol), S_OK);
    EXPECT_EQ(protocol, 6);
    EXPECT_EQ(rule->get_RemoteAddresses(addresses.put()), S_OK);
    EXPECT_EQ(Whole(addresses), L"192.0.2.1/255.255.255.255");
    EXPECT_EQ(rule->put_RemoteAddresses(wanted.get()), S_OK);

    std::vector<CaseRule> rows = StoredRules();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "by sql");
    EXPECT_EQ(rows[0].description, "kept");
    EXPECT_EQ(rows[0].remoteAddresses, "198.51.100.0/24");
    EXPECT_EQ(rows[1].remoteAddresses, "*");

    StoreDatabase(store_).Exec("DELETE FROM rules WHERE name = 'by sql'");
    EXPECT_EQ(rule->put_Enabled(VARIANT_FALSE), RuleGone);
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"second"});
}

// The walk reads its rules many at a time, each batch in one read
// transaction: another program's change after the walk read a rule is not
// in what its getters give (as a rule object of the Windows firewall holds
// what it read), and is kept by its setters, which read the row as it is.
TEST_F(SqliteRules, AWalkGivesRulesAsItReadThemAndItsSettersChangeThemAsTheyAre)
{
    StoreDatabase store(store_);
    store.CreateTable();
    store.Exec(
        "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol, local_ports,"
        " remote_addresses, profiles, interface_types) VALUES"
        " ('r1', 'd1', '', 1, 1, 1, 6, '*', '*', 1, 'All'),"
        " ('r2', 'd2', '', 1, 1, 1, 6, '*', '*', 1, 'All'),"
        " ('r3', 'd3', '', 1, 1, 1, 6, '*', '*', 1, 'All')");
    ComPtr<INetFwRules> rules = OpenRules();
    std::vector<std::wstring> descriptions;
    std::vector<ComPtr<INetFwRule>> walked;
    WalkRules(rules.get(), [&](INetFwRule* rule) {
        Bstr description;
        EXPECT_EQ(rule->get_Description(description.put()), S_OK);
        descriptions.push_back(Whole(description));
        rule->AddRef();
        walked.emplace_back(rule);
        if (descriptions.size() == 1)
            store.Exec("UPDATE rules SET description = 'by another program' WHERE name = 'r2';"
                       " DELETE FROM rules WHERE name = 'r3'");
    });
    EXPECT_EQ(descriptions, (std::vector<std::wstring>{L"d1", L"d2", L"d3"}));
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_EQ(walked[1]->put_Enabled(VARIANT_FALSE), S_OK);
    EXPECT_EQ(walked[2]->put_Enabled(VARIANT_FALSE), RuleGone);
    const std::vector<CaseRule> rows = StoredRules();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "r2");
    EXPECT_EQ(rows[1].description, "by another program");
    EXPECT_EQ(rows[1].enabled, 0);
}

}  // namespace

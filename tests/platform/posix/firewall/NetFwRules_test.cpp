// The stand-in's rules collection: Add and Remove against the store, names
// as given, rules that other programs put in by SQL, and the privilege.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/StandInFixtures.h"

namespace {

using StandInRules = StandInStore;

TEST_F(StandInRules, RemoveTakesTheFirstRuleOfThatNameInStoreOrder)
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

TEST_F(StandInRules, NamesKeepEmbeddedNulsThroughTheStore)
{
    ComPtr<INetFwRules> rules = OpenRules();
    const std::wstring name(L"a\0b", 3);
    AddNamed(rules.get(), name);
    EXPECT_EQ(EnumeratedNames(rules.get()), std::vector<std::wstring>{name});
    Bstr text = Text(name);
    EXPECT_EQ(rules->Remove(text.get()), S_OK);
    EXPECT_TRUE(StoredRules().empty());
}

TEST_F(StandInRules, RowsPutByPlainSqlAreOrdinaryRules)
{
    { ComPtr<INetFwRules> rules = OpenRules(); }  // creates the store
    StoreDatabase(store_).Exec(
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

TEST_F(StandInRules, WithoutPrivilegeAddAndRemoveAreRefused)
{
    ComPtr<INetFwRules> rules = OpenRules();
    AddNamed(rules.get(), L"kept");
    setenv("VEK_FIREWALL_ADMIN", "0", 1);
    ComPtr<INetFwRule> rule = NewRule(L"refused");
    Bstr name = Text(L"kept");
    EXPECT_EQ(rules->Add(rule.get()), E_ACCESSDENIED);
    EXPECT_EQ(rules->Remove(name.get()), E_ACCESSDENIED);
    // Reading needs no privilege.
    EXPECT_EQ(EnumeratedNames(rules.get()), std::vector<std::wstring>{L"kept"});
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"kept"});
}

TEST_F(StandInRules, AddRefusesARuleWithoutName)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()),
              S_OK);
    EXPECT_EQ(rules->Add(rule.get()), E_INVALIDARG);
    EXPECT_EQ(rules->Add(nullptr), E_POINTER);
    EXPECT_TRUE(StoredRules().empty());
}

}  // namespace

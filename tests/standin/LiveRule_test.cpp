// The simulated firewall's rule getters, and the rules met in a walk: each is
// the stored rule, read when asked and changed at once by its setters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/RuleValidation.h"
#include "support/StandInFixtures.h"

namespace {

using StandInGetters = StandInObjects;
using StandInLiveRule = StandInObjects;

// What the getters give for one rule, texts whole.
struct Seen {
    std::wstring name, description, grouping, ports, addresses;
    LONG protocol = -1;
    NET_FW_RULE_DIRECTION direction{};
    NET_FW_ACTION action{};
    VARIANT_BOOL enabled = 1;
};

Seen Get(INetFwRule* rule)
{
    Seen seen;
    Bstr name, description, grouping, ports, addresses;
    EXPECT_EQ(rule->get_Name(name.put()), S_OK);
    EXPECT_EQ(rule->get_Description(description.put()), S_OK);
    EXPECT_EQ(rule->get_Grouping(grouping.put()), S_OK);
    EXPECT_EQ(rule->get_LocalPorts(ports.put()), S_OK);
    EXPECT_EQ(rule->get_RemoteAddresses(addresses.put()), S_OK);
    EXPECT_EQ(rule->get_Protocol(&seen.protocol), S_OK);
    EXPECT_EQ(rule->get_Direction(&seen.direction), S_OK);
    EXPECT_EQ(rule->get_Action(&seen.action), S_OK);
    EXPECT_EQ(rule->get_Enabled(&seen.enabled), S_OK);
    const auto whole = [](const Bstr& text) { return std::wstring(text.get(), SysStringLen(text.get())); };
    seen.name = whole(name);
    seen.description = whole(description);
    seen.grouping = whole(grouping);
    seen.ports = whole(ports);
    seen.addresses = whole(addresses);
    return seen;
}

RuleRecord StoredTcpRule()
{
    RuleRecord rule;
    rule.name = L"Vek.Firewall.Rules1";
    rule.description = L"d";
    rule.grouping = L"g";
    rule.action = NET_FW_ACTION_BLOCK;
    rule.direction = NET_FW_RULE_DIR_OUT;
    rule.enabled = true;
    rule.protocol = NET_FW_IP_PROTOCOL_TCP;
    rule.localPorts = L"80";
    rule.remoteAddresses = L"10.0.0.0/8,192.0.2.7";
    return rule;
}

TEST_F(StandInGetters, ANewRuleGivesWhatWasSetAndTheDefaultsElse)
{
    ComPtr<INetFwRule> rule = NewRule(L"n");
    Seen seen = Get(rule.get());
    EXPECT_EQ(seen.description, L"");
    EXPECT_EQ(seen.ports, L"*");
    EXPECT_EQ(seen.addresses, L"*");
    EXPECT_EQ(seen.protocol, 256);
    EXPECT_EQ(seen.direction, NET_FW_RULE_DIR_IN);
    EXPECT_EQ(seen.action, NET_FW_ACTION_ALLOW);
    EXPECT_EQ(seen.enabled, VARIANT_FALSE);

    Bstr grouping = Text(L"\u7ec4"), addresses = Text(L"192.0.2.1");
    EXPECT_EQ(rule->put_Grouping(grouping.get()), S_OK);
    EXPECT_EQ(rule->put_RemoteAddresses(addresses.get()), S_OK);
    EXPECT_EQ(rule->put_Enabled(VARIANT_TRUE), S_OK);
    seen = Get(rule.get());
    EXPECT_EQ(seen.grouping, L"\u7ec4");
    EXPECT_EQ(seen.addresses, L"192.0.2.1/255.255.255.255");
    EXPECT_EQ(seen.enabled, VARIANT_TRUE);
}

TEST_F(StandInGetters, AGetterFailsWithoutGivingAValue)
{
    ComPtr<INetFwRule> rule = NewRule(L"n");
    EXPECT_EQ(rule->get_Protocol(nullptr), E_POINTER);
    SetActiveFaults(ParseFaultList("get_RemoteAddresses#1=0x8007000E").rules);
    BSTR addresses = reinterpret_cast<BSTR>(&addresses);
    EXPECT_EQ(rule->get_RemoteAddresses(&addresses), E_OUTOFMEMORY);
    EXPECT_EQ(addresses, nullptr);
    Bstr again;
    EXPECT_EQ(rule->get_RemoteAddresses(again.put()), S_OK);
    SetActiveFaults({});
}

TEST_F(StandInLiveRule, GettersGiveTheStoredValues)
{
    ASSERT_EQ(store_->Insert(StoredTcpRule()), S_OK);
    ComPtr<INetFwRule> rule = FirstWalked(rules_.get());
    ASSERT_TRUE(rule);
    const Seen seen = Get(rule.get());
    EXPECT_EQ(seen.name, L"Vek.Firewall.Rules1");
    EXPECT_EQ(seen.description, L"d");
    EXPECT_EQ(seen.grouping, L"g");
    EXPECT_EQ(seen.ports, L"80");
    EXPECT_EQ(seen.addresses, L"10.0.0.0/255.0.0.0,192.0.2.7/255.255.255.255");
    EXPECT_EQ(seen.protocol, NET_FW_IP_PROTOCOL_TCP);
    EXPECT_EQ(seen.direction, NET_FW_RULE_DIR_OUT);
    EXPECT_EQ(seen.action, NET_FW_ACTION_BLOCK);
    EXPECT_EQ(seen.enabled, VARIANT_TRUE);
}

// The rules of one walk write their addresses' forms in memory the walk
// keeps for them all: each rule, read in any order, still gives its own.
TEST_F(StandInLiveRule, RulesOfOneWalkEachGiveTheirOwnAddressesInAnyOrder)
{
    std::wstring longer = L"1.2.3.4";
    for (int i = 0; i < 300; ++i) longer += L",2001:db8::" + std::to_wstring(i);
    RuleRecord first = StoredTcpRule(), second = StoredTcpRule();
    first.remoteAddresses = longer;
    second.name = L"Vek.Firewall.Rules2";
    second.remoteAddresses = L"192.0.2.7";
    second.localAddresses = L"10.0.0.0/8";
    ASSERT_EQ(store_->Insert(first), S_OK);
    ASSERT_EQ(store_->Insert(second), S_OK);
    std::vector<ComPtr<INetFwRule>> walked;
    WalkRules(rules_.get(), [&](INetFwRule* rule) {
        rule->AddRef();
        walked.emplace_back(rule);
    });
    ASSERT_EQ(walked.size(), 2u);
    const auto remote = [](INetFwRule* rule) {
        Bstr text;
        EXPECT_EQ(rule->get_RemoteAddresses(text.put()), S_OK);
        return std::wstring(text.get(), SysStringLen(text.get()));
    };
    const std::wstring longerForm = NormalRemoteAddresses(longer);
    EXPECT_EQ(remote(walked[0].get()), longerForm);
    EXPECT_EQ(remote(walked[1].get()), L"192.0.2.7/255.255.255.255");
    Bstr local;
    EXPECT_EQ(walked[1]->get_LocalAddresses(local.put()), S_OK);
    EXPECT_EQ(std::wstring(local.get(), SysStringLen(local.get())), L"10.0.0.0/255.0.0.0");
    EXPECT_EQ(remote(walked[0].get()), longerForm);
    EXPECT_EQ(remote(walked[1].get()), L"192.0.2.7/255.255.255.255");
}

TEST_F(StandInLiveRule, ASetterChangesTheStoredRuleAtOnceAndARefusedOneNothing)
{
    ASSERT_EQ(store_->Insert(StoredTcpRule()), S_OK);
    ASSERT_EQ(store_->Insert(StoredTcpRule()), S_OK);
    ComPtr<INetFwRule> rule = FirstWalked(rules_.get());
    ASSERT_TRUE(rule);
    // Checked against the stored protocol: TCP has ports.
    Bstr ports = Text(L"443"), addresses = Text(L"198.51.100.0/24"), badAddresses = Text(L"198.51.100.0/33"),
         name = Text(L"renamed");
    EXPECT_EQ(rule->put_LocalPorts(ports.get()), S_OK);
    EXPECT_EQ(rule->put_RemoteAddresses(addresses.get()), S_OK);
    EXPECT_EQ(store_->entries[0].rule.localPorts, L"443");
    EXPECT_EQ(store_->entries[0].rule.remoteAddresses, L"198.51.100.0/24");

    EXPECT_EQ(rule->put_RemoteAddresses(badAddresses.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(0)), E_INVALIDARG);
    EXPECT_EQ(store_->entries[0].rule.remoteAddresses, L"198.51.100.0/24");
    EXPECT_EQ(store_->entries[0].rule.direction, NET_FW_RULE_DIR_OUT);

    EXPECT_EQ(rule->put_Name(name.get()), S_OK);
    EXPECT_EQ(store_->Names(), (std::vector<std::wstring>{L"renamed", L"Vek.Firewall.Rules1"}));
    EXPECT_EQ(Get(rule.get()).name, L"renamed");
    // The other stored rule of the same old name is another rule.
    EXPECT_EQ(store_->entries[1].rule.localPorts, L"80");
}

// Every setter of the interface, each with a value the firewall takes.
struct SetterCase {
    const char* name;
    HRESULT (*set)(INetFwRule* rule);
};

HRESULT SetText(INetFwRule* rule, HRESULT (STDMETHODCALLTYPE INetFwRule::*put)(BSTR), const wchar_t* text)
{
    const Bstr value(SysAllocString(text));
    return (rule->*put)(value.get());
}

const SetterCase EverySetter[] = {
    {"put_Name", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_Name, L"other"); }},
    {"put_Description", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_Description, L"other"); }},
    {"put_Grouping", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_Grouping, L"other"); }},
    {"put_Protocol", [](INetFwRule* r) { return r->put_Protocol(NET_FW_IP_PROTOCOL_TCP); }},
    {"put_LocalPorts", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_LocalPorts, L"443"); }},
    {"put_RemoteAddresses", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_RemoteAddresses, L"192.0.2.9"); }},
    {"put_Direction", [](INetFwRule* r) { return r->put_Direction(NET_FW_RULE_DIR_IN); }},
    {"put_Action", [](INetFwRule* r) { return r->put_Action(NET_FW_ACTION_ALLOW); }},
    {"put_Enabled", [](INetFwRule* r) { return r->put_Enabled(VARIANT_FALSE); }},
    {"put_Profiles", [](INetFwRule* r) { return r->put_Profiles(NET_FW_PROFILE2_PUBLIC); }},
    {"put_InterfaceTypes", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_InterfaceTypes, L"Lan"); }},
    {"put_RemotePorts", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_RemotePorts, L"8080"); }},
    {"put_LocalAddresses", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_LocalAddresses, L"10.0.0.1"); }},
    {"put_ApplicationName", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_ApplicationName, L"C:\\a.exe"); }},
    {"put_ServiceName", [](INetFwRule* r) { return SetText(r, &INetFwRule::put_ServiceName, L"svc"); }},
    {"put_EdgeTraversal", [](INetFwRule* r) { return r->put_EdgeTraversal(VARIANT_TRUE); }},
};

// As on Windows, a process without rights reads the firewall's rules but
// changes none, setters included; a rule of its own that it has not added
// is its own to set.
TEST_F(StandInLiveRule, WithoutRightsEverySetterOfAStoredRuleIsRefused)
{
    ASSERT_EQ(store_->Insert(StoredTcpRule()), S_OK);
    ComPtr<INetFwRule> stored = FirstWalked(rules_.get());
    ASSERT_TRUE(stored);
    setenv("VEK_FIREWALL_ADMIN", "0", 1);
    ComPtr<INetFwRule> fresh = NewRule(L"new");
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->put_Protocol(NET_FW_IP_PROTOCOL_TCP), S_OK);
    for (const SetterCase& setter : EverySetter) {
        EXPECT_EQ(setter.set(stored.get()), E_ACCESSDENIED) << setter.name;
        EXPECT_EQ(setter.set(fresh.get()), S_OK) << setter.name;
    }
    ASSERT_EQ(store_->entries.size(), 1u);
    const RuleRecord& kept = store_->entries[0].rule;
    const RuleRecord before = StoredTcpRule();
    EXPECT_EQ(kept.name, before.name);
    EXPECT_EQ(kept.description, before.description);
    EXPECT_EQ(kept.grouping, before.grouping);
    EXPECT_EQ(kept.localPorts, before.localPorts);
    EXPECT_EQ(kept.remoteAddresses, before.remoteAddresses);
    EXPECT_EQ(kept.direction, before.direction);
    EXPECT_EQ(kept.action, before.action);
    EXPECT_EQ(kept.enabled, before.enabled);
    EXPECT_EQ(kept.profiles, before.profiles);
    EXPECT_EQ(kept.interfaceTypes, before.interfaceTypes);
    EXPECT_EQ(kept.remotePorts, before.remotePorts);
    EXPECT_EQ(kept.localAddresses, before.localAddresses);
    EXPECT_EQ(kept.applicationName, before.applicationName);
    EXPECT_EQ(kept.serviceName, before.serviceName);
    EXPECT_EQ(kept.edgeTraversal, before.edgeTraversal);
    // Reading needs no rights.
    EXPECT_EQ(Get(stored.get()).addresses, L"10.0.0.0/255.0.0.0,192.0.2.7/255.255.255.255");
}

TEST_F(StandInLiveRule, ASetterKeepsWhatAnotherProgramChangedMeanwhile)
{
    ASSERT_EQ(store_->Insert(StoredTcpRule()), S_OK);
    ComPtr<INetFwRule> rule = FirstWalked(rules_.get());
    ASSERT_TRUE(rule);
    EXPECT_EQ(Get(rule.get()).grouping, L"g");
    store_->entries[0].rule.description = L"by another program";
    store_->entries[0].rule.protocol = NET_FW_IP_PROTOCOL_UDP;
    EXPECT_EQ(rule->put_Enabled(VARIANT_FALSE), S_OK);
    EXPECT_EQ(store_->entries[0].rule.description, L"by another program");
    EXPECT_EQ(store_->entries[0].rule.protocol, NET_FW_IP_PROTOCOL_UDP);
    EXPECT_FALSE(store_->entries[0].rule.enabled);
}

TEST_F(StandInLiveRule, ARuleRemovedAfterTheWalkMetItCannotBeReadOrChanged)
{
    ASSERT_EQ(store_->Insert(StoredTcpRule()), S_OK);
    ComPtr<INetFwRule> rule = FirstWalked(rules_.get());
    ASSERT_TRUE(rule);
    store_->entries.clear();
    Bstr addresses, name;
    LONG protocol = 0;
    EXPECT_EQ(rule->get_RemoteAddresses(addresses.put()), RuleGone);
    EXPECT_FALSE(addresses);
    EXPECT_EQ(rule->get_Protocol(&protocol), RuleGone);
    EXPECT_EQ(rule->put_Enabled(VARIANT_TRUE), RuleGone);
    EXPECT_TRUE(store_->entries.empty());
    // The name is the one the walk met.
    EXPECT_EQ(rule->get_Name(name.put()), S_OK);
}

TEST_F(StandInLiveRule, AddOfAWalkedRuleStoresACopyOfTheStoredRule)
{
    ASSERT_EQ(store_->Insert(StoredTcpRule()), S_OK);
    ComPtr<INetFwRule> rule = FirstWalked(rules_.get());
    ASSERT_TRUE(rule);
    ASSERT_EQ(rules_->Add(rule.get()), S_OK);
    ASSERT_EQ(store_->entries.size(), 2u);
    EXPECT_EQ(store_->entries[1].rule.remoteAddresses, L"10.0.0.0/8,192.0.2.7");
    EXPECT_EQ(store_->entries[1].rule.protocol, NET_FW_IP_PROTOCOL_TCP);
}

}  // namespace

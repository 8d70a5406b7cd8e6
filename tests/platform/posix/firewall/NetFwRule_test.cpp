// The stand-in's firewall rule object: a new rule's defaults, and what each
// setter takes, refuses and hands to the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/StandInFixtures.h"

namespace {

using StandInRule = StandInStore;

// A rule with only its name set, as the store holds it.
CaseRule DefaultRule(const std::string& name)
{
    return ParseRuleLine(name + "\t\t\t1\t1\t0\t256\t*\t*\t2147483647\tAll", false);
}

TEST_F(StandInRule, NewRuleIsStoredWithWindowsDefaults)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"plain");
    ASSERT_EQ(rules->Add(rule.get()), S_OK);
    EXPECT_EQ(StoredRules(), std::vector<CaseRule>{DefaultRule("plain")});
}

TEST_F(StandInRule, EverySetterReachesItsColumn)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"Vek.Firewall.Rules1");
    Bstr description = Text(L"\u6b64\u89c4\u5219"), group = Text(L"Vek\u9632\u706b\u5899"), ports = Text(L"80-443"),
         addresses = Text(L"1.2.3.4,10.0.0.0/8"), types = Text(L"Lan");
    EXPECT_EQ(rule->put_Description(description.get()), S_OK);
    EXPECT_EQ(rule->put_Grouping(group.get()), S_OK);
    EXPECT_EQ(rule->put_Action(NET_FW_ACTION_BLOCK), S_OK);
    EXPECT_EQ(rule->put_Direction(NET_FW_RULE_DIR_OUT), S_OK);
    EXPECT_EQ(rule->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP), S_OK);
    EXPECT_EQ(rule->put_LocalPorts(ports.get()), S_OK);
    EXPECT_EQ(rule->put_RemoteAddresses(addresses.get()), S_OK);
    EXPECT_EQ(rule->put_Profiles(NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC), S_OK);
    EXPECT_EQ(rule->put_InterfaceTypes(types.get()), S_OK);
    ASSERT_EQ(rules->Add(rule.get()), S_OK);

    const CaseRule expected = ParseRuleLine(
        "Vek.Firewall.Rules1\t\xe6\xad\xa4\xe8\xa7\x84\xe5\x88\x99\tVek\xe9\x98\xb2\xe7\x81\xab\xe5\xa2\x99\t0\t2\t1\t6\t80-443\t"
        "1.2.3.4,10.0.0.0/8\t6\tLan",
        false);
    EXPECT_EQ(StoredRules(), std::vector<CaseRule>{expected});
}

TEST_F(StandInRule, RefusedValuesLeaveTheOldOnes)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"kept");
    Bstr ports = Text(L"80"), badPorts = Text(L"80-"), badAddresses = Text(L"1.2.3.4 "), empty = Text(L""),
         badName = Text(L"a|b"), badTypes = Text(L"Ethernet");
    // Ports are refused until the protocol has ports.
    EXPECT_EQ(rule->put_LocalPorts(ports.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Protocol(NET_FW_IP_PROTOCOL_UDP), S_OK);
    EXPECT_EQ(rule->put_LocalPorts(ports.get()), S_OK);
    EXPECT_EQ(rule->put_LocalPorts(badPorts.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Protocol(257), E_INVALIDARG);
    EXPECT_EQ(rule->put_RemoteAddresses(badAddresses.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Name(badName.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Name(empty.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(3)), E_INVALIDARG);
    EXPECT_EQ(rule->put_Action(static_cast<NET_FW_ACTION>(2)), E_INVALIDARG);
    EXPECT_EQ(rule->put_Profiles(0), E_INVALIDARG);
    EXPECT_EQ(rule->put_InterfaceTypes(badTypes.get()), E_INVALIDARG);
    ASSERT_EQ(rules->Add(rule.get()), S_OK);

    CaseRule expected = DefaultRule("kept");
    expected.protocol = 17;
    expected.localPorts = "80";
    EXPECT_EQ(StoredRules(), std::vector<CaseRule>{expected});
}

TEST_F(StandInRule, EmptyRemoteAddressesMeanEveryAddress)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"wide");
    Bstr one = Text(L"1.2.3.4"), empty = Text(L"");
    EXPECT_EQ(rule->put_RemoteAddresses(one.get()), S_OK);
    EXPECT_EQ(rule->put_RemoteAddresses(empty.get()), S_OK);
    ASSERT_EQ(rules->Add(rule.get()), S_OK);
    EXPECT_EQ(StoredRules().at(0).remoteAddresses, "*");
}

}  // namespace

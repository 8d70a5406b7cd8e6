// The simulated firewall's rule object: a new rule's defaults, and what each
// setter takes, refuses and hands to the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/RuleValidation.h"
#include "support/StandInFixtures.h"

namespace {

using StandInRule = StandInObjects;

bool SameRule(const RuleRecord& a, const RuleRecord& b)
{
    return a.name == b.name && a.description == b.description && a.grouping == b.grouping && a.action == b.action &&
           a.direction == b.direction && a.enabled == b.enabled && a.protocol == b.protocol &&
           a.localPorts == b.localPorts && a.remoteAddresses == b.remoteAddresses && a.profiles == b.profiles &&
           a.interfaceTypes == b.interfaceTypes && a.remotePorts == b.remotePorts &&
           a.localAddresses == b.localAddresses && a.applicationName == b.applicationName &&
           a.serviceName == b.serviceName && a.edgeTraversal == b.edgeTraversal;
}

RuleRecord Named(const wchar_t* name)
{
    RuleRecord rule;
    rule.name = name;
    return rule;
}

TEST_F(StandInRule, NewRuleIsStoredWithWindowsDefaults)
{
    ASSERT_EQ(rules_->Add(NewRule(L"plain").get()), S_OK);
    ASSERT_EQ(store_->entries.size(), 1u);
    const RuleRecord& stored = store_->entries[0].rule;
    EXPECT_TRUE(SameRule(stored, Named(L"plain")));
    EXPECT_EQ(stored.description, L"");
    EXPECT_EQ(stored.grouping, L"");
    EXPECT_EQ(stored.action, NET_FW_ACTION_ALLOW);
    EXPECT_EQ(stored.direction, NET_FW_RULE_DIR_IN);
    EXPECT_FALSE(stored.enabled);
    EXPECT_EQ(stored.protocol, 256);
    EXPECT_EQ(stored.localPorts, L"*");
    EXPECT_EQ(stored.remoteAddresses, L"*");
    EXPECT_EQ(stored.profiles, 0x7FFFFFFF);
    EXPECT_EQ(stored.interfaceTypes, L"All");
    EXPECT_EQ(stored.remotePorts, L"*");
    EXPECT_EQ(stored.localAddresses, L"*");
    EXPECT_EQ(stored.applicationName, L"");
    EXPECT_EQ(stored.serviceName, L"");
    EXPECT_EQ(stored.edgeTraversal, 0);
}

// The properties a new rule leaves at their defaults, as its getters give
// them: no application or service is a null BSTR, as on Windows.
TEST_F(StandInRule, TheDefaultsTheToolReliesOnAreGivenBack)
{
    ComPtr<INetFwRule> rule = NewRule(L"plain");
    LONG profiles = 0;
    EXPECT_EQ(rule->get_Profiles(&profiles), S_OK);
    EXPECT_EQ(profiles, NET_FW_PROFILE2_ALL);
    Bstr types, remotePorts, localAddresses, application = Text(L"x"), service = Text(L"x");
    EXPECT_EQ(rule->get_InterfaceTypes(types.put()), S_OK);
    EXPECT_EQ(std::wstring(types.get()), L"All");
    EXPECT_EQ(rule->get_RemotePorts(remotePorts.put()), S_OK);
    EXPECT_EQ(std::wstring(remotePorts.get()), L"*");
    EXPECT_EQ(rule->get_LocalAddresses(localAddresses.put()), S_OK);
    EXPECT_EQ(std::wstring(localAddresses.get()), L"*");
    EXPECT_EQ(rule->get_ApplicationName(application.put()), S_OK);
    EXPECT_EQ(application.get(), nullptr);
    EXPECT_EQ(rule->get_ServiceName(service.put()), S_OK);
    EXPECT_EQ(service.get(), nullptr);
    VARIANT_BOOL traversal = VARIANT_TRUE;
    EXPECT_EQ(rule->get_EdgeTraversal(&traversal), S_OK);
    EXPECT_EQ(traversal, VARIANT_FALSE);
}

// Remote ports are ports: taken only under TCP or UDP, without the local
// port keywords. Local addresses take what remote addresses take and come
// back in the same form. A protocol without ports is refused while the rule
// holds ports, local or remote: they are cleared first.
TEST_F(StandInRule, RemotePortsLocalAddressesAndTheProtocolAreCheckedAsTheFirewallDoes)
{
    ComPtr<INetFwRule> rule = NewRule(L"checked");
    Bstr port = Text(L"8080"), range = Text(L"1000-2000,53"), keyword = Text(L"RPC"), reversed = Text(L"9-3"),
         any = Text(L"*"), local = Text(L"10.0.0.0/8,192.0.2.1"), badLocal = Text(L"10.0.0.0/33"), empty = Text(L"");
    EXPECT_EQ(rule->put_RemotePorts(port.get()), E_INVALIDARG);  // protocol any
    ASSERT_EQ(rule->put_Protocol(NET_FW_IP_PROTOCOL_UDP), S_OK);
    EXPECT_EQ(rule->put_RemotePorts(keyword.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_RemotePorts(reversed.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_RemotePorts(range.get()), S_OK);
    EXPECT_EQ(rule->put_Protocol(256), E_INVALIDARG);
    EXPECT_EQ(rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP), S_OK);
    EXPECT_EQ(rule->put_RemotePorts(any.get()), S_OK);
    EXPECT_EQ(rule->put_Protocol(256), S_OK);

    EXPECT_EQ(rule->put_LocalAddresses(badLocal.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_LocalAddresses(local.get()), S_OK);
    Bstr given;
    EXPECT_EQ(rule->get_LocalAddresses(given.put()), S_OK);
    EXPECT_EQ(std::wstring(given.get()), L"10.0.0.0/255.0.0.0,192.0.2.1/255.255.255.255");
    EXPECT_EQ(rule->put_LocalAddresses(empty.get()), S_OK);
    EXPECT_EQ(rule->get_LocalAddresses(given.put()), S_OK);
    EXPECT_EQ(std::wstring(given.get()), L"*");
}

TEST_F(StandInRule, EverySetterReachesTheStoredRule)
{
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
    ASSERT_EQ(rules_->Add(rule.get()), S_OK);

    RuleRecord expected = Named(L"Vek.Firewall.Rules1");
    expected.description = L"\u6b64\u89c4\u5219";
    expected.grouping = L"Vek\u9632\u706b\u5899";
    expected.action = NET_FW_ACTION_BLOCK;
    expected.direction = NET_FW_RULE_DIR_OUT;
    expected.enabled = true;
    expected.protocol = NET_FW_IP_PROTOCOL_TCP;
    expected.localPorts = L"80-443";
    expected.remoteAddresses = L"1.2.3.4,10.0.0.0/8";
    expected.profiles = NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC;
    expected.interfaceTypes = L"Lan";
    ASSERT_EQ(store_->entries.size(), 1u);
    EXPECT_TRUE(SameRule(store_->entries[0].rule, expected));

    // Add stores a copy: the rule object changed afterwards is another rule.
    Bstr other = Text(L"changed later");
    EXPECT_EQ(rule->put_Name(other.get()), S_OK);
    EXPECT_EQ(store_->Names(), std::vector<std::wstring>{L"Vek.Firewall.Rules1"});
}

TEST_F(StandInRule, RefusedValuesLeaveTheOldOnes)
{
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
    ASSERT_EQ(rules_->Add(rule.get()), S_OK);

    RuleRecord expected = Named(L"kept");
    expected.protocol = 17;
    expected.localPorts = L"80";
    ASSERT_EQ(store_->entries.size(), 1u);
    EXPECT_TRUE(SameRule(store_->entries[0].rule, expected));
}

// An inbound-only port keyword never ends up on an outbound rule, whichever
// of the two setters comes last.
TEST_F(StandInRule, PortKeywordsAreRefusedOnAnOutboundRuleInEitherSetterOrder)
{
    Bstr rpc = Text(L"RPC"), teredo = Text(L"teredo"), number = Text(L"135");
    ComPtr<INetFwRule> portsFirst = NewRule(L"ports first");
    EXPECT_EQ(portsFirst->put_Protocol(NET_FW_IP_PROTOCOL_TCP), S_OK);
    EXPECT_EQ(portsFirst->put_LocalPorts(rpc.get()), S_OK);  // inbound, the default
    EXPECT_EQ(portsFirst->put_Direction(NET_FW_RULE_DIR_OUT), E_INVALIDARG);
    EXPECT_EQ(portsFirst->put_LocalPorts(number.get()), S_OK);
    EXPECT_EQ(portsFirst->put_Direction(NET_FW_RULE_DIR_OUT), S_OK);

    ComPtr<INetFwRule> directionFirst = NewRule(L"direction first");
    EXPECT_EQ(directionFirst->put_Direction(NET_FW_RULE_DIR_OUT), S_OK);
    EXPECT_EQ(directionFirst->put_Protocol(NET_FW_IP_PROTOCOL_UDP), S_OK);
    EXPECT_EQ(directionFirst->put_LocalPorts(teredo.get()), E_INVALIDARG);
    EXPECT_EQ(directionFirst->put_Direction(NET_FW_RULE_DIR_IN), S_OK);
    EXPECT_EQ(directionFirst->put_LocalPorts(teredo.get()), S_OK);

    ASSERT_EQ(rules_->Add(portsFirst.get()), S_OK);
    ASSERT_EQ(rules_->Add(directionFirst.get()), S_OK);
    ASSERT_EQ(store_->entries.size(), 2u);
    EXPECT_EQ(store_->entries[0].rule.direction, NET_FW_RULE_DIR_OUT);
    EXPECT_EQ(store_->entries[0].rule.localPorts, L"135");
    EXPECT_EQ(store_->entries[1].rule.direction, NET_FW_RULE_DIR_IN);
    EXPECT_EQ(store_->entries[1].rule.localPorts, L"teredo");
}

TEST_F(StandInRule, EmptyRemoteAddressesMeanEveryAddress)
{
    ComPtr<INetFwRule> rule = NewRule(L"wide");
    Bstr one = Text(L"1.2.3.4"), empty = Text(L"");
    EXPECT_EQ(rule->put_RemoteAddresses(one.get()), S_OK);
    EXPECT_EQ(rule->put_RemoteAddresses(empty.get()), S_OK);
    ASSERT_EQ(rules_->Add(rule.get()), S_OK);
    EXPECT_EQ(store_->entries.at(0).rule.remoteAddresses, L"*");
}

// A new rule's addresses are read back in the firewall's form of the text
// last taken: after a refused text, a failed call and the empty text too,
// and with the same verdict on each text as the check alone gives.
TEST_F(StandInRule, ANewRulesAddressesAreReadBackInTheFormOfTheLastTextTaken)
{
    ComPtr<INetFwRule> rule = NewRule(L"formed");
    const auto readBack = [&] {
        Bstr formed;
        EXPECT_EQ(rule->get_RemoteAddresses(formed.put()), S_OK);
        return std::wstring(TextOf(formed.get()));
    };
    EXPECT_EQ(readBack(), L"*");
    struct Step {
        const wchar_t* text;
        HRESULT result;
        const wchar_t* readBack;
    };
    std::wstring tooMany = L"1.1.1.1";
    for (int i = 1; i < 10001; ++i) tooMany += L",1.1.1.1";
    const std::wstring most = tooMany.substr(tooMany.find(L',') + 1);  // 10,000 items
    const Step steps[] = {
        {L"10.0.0.0/8,2001:DB8::1", S_OK, L"10.0.0.0/255.0.0.0,2001:db8::1"},
        {L"1.2.3.4 ", E_INVALIDARG, L"10.0.0.0/255.0.0.0,2001:db8::1"},
        {L",1.2.3.4", E_INVALIDARG, L"10.0.0.0/255.0.0.0,2001:db8::1"},
        {L"1.2.3.4,", E_INVALIDARG, L"10.0.0.0/255.0.0.0,2001:db8::1"},
        {L"1.2.3.4,*", E_INVALIDARG, L"10.0.0.0/255.0.0.0,2001:db8::1"},
        {tooMany.c_str(), E_INVALIDARG, L"10.0.0.0/255.0.0.0,2001:db8::1"},
        {L"dns,1.2.3.4-1.2.3.9", S_OK, L"DNS,1.2.3.4-1.2.3.9"},
        {L"", S_OK, L"*"},
        {L"1.2.3.4", S_OK, L"1.2.3.4/255.255.255.255"},
    };
    for (const Step& step : steps) {
        const Bstr text = Text(step.text);
        EXPECT_EQ(IsValidRemoteAddresses(step.text), step.result == S_OK) << std::wstring(step.text).substr(0, 40);
        EXPECT_EQ(rule->put_RemoteAddresses(text.get()), step.result) << std::wstring(step.text).substr(0, 40);
        EXPECT_EQ(readBack(), step.readBack) << std::wstring(step.text).substr(0, 40);
    }
    const Bstr ten = Text(most);
    EXPECT_EQ(rule->put_RemoteAddresses(ten.get()), S_OK);
    EXPECT_EQ(readBack(), NormalRemoteAddresses(most));
    // A failed call takes nothing.
    SetActiveFaults(ParseFaultList("put_RemoteAddresses#1=0x8007000E").rules);
    const Bstr other = Text(L"5.6.7.8");
    EXPECT_EQ(rule->put_RemoteAddresses(other.get()), E_OUTOFMEMORY);
    SetActiveFaults({});
    EXPECT_EQ(readBack(), NormalRemoteAddresses(most));
    ASSERT_EQ(rules_->Add(rule.get()), S_OK);
    EXPECT_EQ(store_->entries.at(0).rule.remoteAddresses, most);
}

}  // namespace

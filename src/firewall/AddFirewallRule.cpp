#include "firewall/AddFirewallRule.h"

#include "firewall/ComCalls.h"
#include "firewall/FirewallChanges.h"
#include "firewall/FirewallException.h"

ComPtr<IClassFactory> RuleClass()
{
    ComPtr<IClassFactory> ruleClass;
    ThrowIfFailed(CoGetClassObject(CLSID_NetFwRule, CLSCTX_INPROC_SERVER, nullptr, IidOf<IClassFactory>(),
                                   ruleClass.put_void()),
                  "CoCreateInstance");
    return ruleClass;
}

ComPtr<INetFwRule> NewRuleObject(IClassFactory* ruleClass)
{
    ComPtr<INetFwRule> rule;
    ThrowIfFailed(ruleClass->CreateInstance(nullptr, IidOf<INetFwRule>(), rule.put_void()), "CoCreateInstance");
    return rule;
}

ComPtr<INetFwRule> MakeFirewallRule(IClassFactory* ruleClass, const NewRule& properties)
{
    // Declared before the rule so that they are freed after it.
    Bstr interfaceTypes, nameText, descriptionText, groupText, portsText;

    ComPtr<INetFwRule> rule = NewRuleObject(ruleClass);

    interfaceTypes = MakeBstr(L"All");

    // A refused setter would leave that property at its default, which for
    // the addresses and ports is "*": the rule would be wider than asked. So
    // every setter's result ends the batch, before Add.
    nameText = MakeBstr(properties.name);
    ThrowIfFailed(rule->put_Name(nameText.get()), "put_Name");
    descriptionText = MakeBstr(properties.description);
    ThrowIfFailed(rule->put_Description(descriptionText.get()), "put_Description");
    groupText = MakeBstr(properties.group);
    ThrowIfFailed(rule->put_Grouping(groupText.get()), "put_Grouping");
    ThrowIfFailed(rule->put_Action(static_cast<NET_FW_ACTION>(properties.action)), "put_Action");
    ThrowIfFailed(rule->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(properties.direction)), "put_Direction");
    ThrowIfFailed(rule->put_Enabled(VARIANT_TRUE), "put_Enabled");
    // The local ports are accepted only once the protocol is TCP or UDP; a
    // rule for any protocol keeps its default, every port.
    ThrowIfFailed(rule->put_Protocol(properties.protocol), "put_Protocol");
    if (properties.protocol != AnyProtocol) {
        portsText = MakeBstr(properties.localPorts);
        ThrowIfFailed(rule->put_LocalPorts(portsText.get()), "put_LocalPorts");
    }
    ThrowIfFailed(rule->put_RemoteAddresses(properties.remoteAddresses), "put_RemoteAddresses");
    ThrowIfFailed(rule->put_Profiles(NET_FW_PROFILE2_ALL), "put_Profiles");
    ThrowIfFailed(rule->put_InterfaceTypes(interfaceTypes.get()), "put_InterfaceTypes");

    return rule;
}

void AddFirewallRule(INetFwRules* rules, IClassFactory* ruleClass, const NewRule& properties,
                     const FirewallChanges& changes)
{
    const ComPtr<INetFwRule> rule = MakeFirewallRule(ruleClass, properties);
    if (changes.Add(rules, rule.get(), properties) == FirewallChanges::Outcome::Made)
        changes.Report().RuleAdded();
}

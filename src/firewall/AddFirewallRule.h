#pragma once
#include <string_view>

#include "firewall/ComCalls.h"
#include "firewall/RuleTexts.h"
#include "platform/Com.h"

class FirewallChanges;

// The properties of one rule the tool makes. The texts are borrowed: they
// must outlive the call that is handed them.
struct NewRule {
    std::wstring_view name;
    std::wstring_view description = RuleDescription;
    std::wstring_view group = RuleGroup;
    LONG direction = NET_FW_RULE_DIR_IN;
    LONG action = NET_FW_ACTION_ALLOW;
    LONG protocol = NET_FW_IP_PROTOCOL_TCP;
    std::wstring_view localPorts = L"*";
    BSTR remoteAddresses = nullptr;  // the automation string itself, handed on as it is
    // The same addresses as the firewall gives them back, when the command
    // knows it (sync); empty otherwise. Only reported, never set.
    std::wstring_view formedAddresses;
};

// The class of the firewall's rule objects, asked for once per command; each
// rule object is then made by it (NewRuleObject). Under Wine a
// CoCreateInstance looks the class up in the registry again for every
// object. The class object is what a CoCreateInstance of the class would
// ask for, so a failure is reported as that call's ("CoCreateInstance失败:
// <code>") and thrown as FirewallException.
ComPtr<IClassFactory> RuleClass();

// A new rule object of ruleClass (borrowed). A failure is reported as
// "CoCreateInstance失败: <code>" and thrown.
ComPtr<INetFwRule> NewRuleObject(IClassFactory* ruleClass);

// Creates one rule of ruleClass (borrowed) with the given properties, every profile, interface types
// "All", enabled (for protocol any the local ports are not set: they stay
// every port), not yet added. A failure of the rule's creation, of any
// property setter or of an automation string is reported ("<call>失败:
// <code>") and thrown as FirewallException.
ComPtr<INetFwRule> MakeFirewallRule(IClassFactory* ruleClass, const NewRule& properties);

// MakeFirewallRule, then adds the rule to the collection (borrowed) through
// changes and writes "防火墙规则添加成功。" (a preview writes what it would
// add instead). A failed Add is reported and thrown; the rule is then not
// added.
void AddFirewallRule(INetFwRules* rules, IClassFactory* ruleClass, const NewRule& properties,
                     const FirewallChanges& changes);

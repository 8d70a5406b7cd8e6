#pragma once
// The setters of a firewall rule, as the simulated firewall's rule objects
// apply them: an injected fault first (it replaces the whole call), then the
// value's check (RuleValidation.h), then the change. A refused value gives
// E_INVALIDARG and changes nothing.

#include <string>
#include <string_view>

#include "platform/Com.h"

#include "standin/RuleRecord.h"

// Where a setter's change goes: a new rule's own properties, or a stored rule.
class RuleEdit {
public:
    // The properties to check and change: a new rule's own, or the stored
    // rule as it is now. A failure ends the setter with that result.
    virtual HRESULT Begin(RuleRecord*& rule) = 0;
    // Keeps the checked change made to what Begin gave.
    virtual HRESULT Commit() = 0;

protected:
    ~RuleEdit() = default;
};

HRESULT PutRuleName(RuleEdit& rule, std::wstring_view name);
HRESULT PutRuleDescription(RuleEdit& rule, std::wstring_view description);
HRESULT PutRuleGrouping(RuleEdit& rule, std::wstring_view grouping);
HRESULT PutRuleAction(RuleEdit& rule, LONG action);
HRESULT PutRuleDirection(RuleEdit& rule, LONG direction);
HRESULT PutRuleEnabled(RuleEdit& rule, VARIANT_BOOL enabled);
HRESULT PutRuleProtocol(RuleEdit& rule, LONG protocol);
// Refused while the protocol is neither TCP nor UDP.
HRESULT PutRuleLocalPorts(RuleEdit& rule, std::wstring_view ports);
// An empty text is kept as "*" (every address), as on Windows. With formed,
// the text's normal form (NormalRemoteAddresses) is also made as the text is
// checked, and set there when the change is made.
HRESULT PutRuleRemoteAddresses(RuleEdit& rule, std::wstring_view addresses, std::wstring* formed = nullptr);
HRESULT PutRuleProfiles(RuleEdit& rule, LONG profiles);
HRESULT PutRuleInterfaceTypes(RuleEdit& rule, std::wstring_view types);
// Refused while the protocol is neither TCP nor UDP, as the local ports are.
HRESULT PutRuleRemotePorts(RuleEdit& rule, std::wstring_view ports);
// An empty text is kept as "*" (every address), as for the remote addresses.
HRESULT PutRuleLocalAddresses(RuleEdit& rule, std::wstring_view addresses);
// Empty (or a null BSTR): every program, every service.
HRESULT PutRuleApplicationName(RuleEdit& rule, std::wstring_view application);
HRESULT PutRuleServiceName(RuleEdit& rule, std::wstring_view service);
HRESULT PutRuleEdgeTraversal(RuleEdit& rule, VARIANT_BOOL traversal);

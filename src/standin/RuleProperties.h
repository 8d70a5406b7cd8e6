#pragma once
// The setters of a firewall rule, as both stand-ins' rule objects apply them
// to the rule's properties: an injected fault first (it replaces the whole
// call), then the value's check (RuleValidation.h), then the change. A refused
// value gives E_INVALIDARG and leaves the property as it was.

#include <string_view>

#include "platform/Com.h"

#include "standin/RuleRecord.h"

HRESULT PutRuleName(RuleRecord& rule, std::wstring_view name);
HRESULT PutRuleDescription(RuleRecord& rule, std::wstring_view description);
HRESULT PutRuleGrouping(RuleRecord& rule, std::wstring_view grouping);
HRESULT PutRuleAction(RuleRecord& rule, LONG action);
HRESULT PutRuleDirection(RuleRecord& rule, LONG direction);
HRESULT PutRuleEnabled(RuleRecord& rule, VARIANT_BOOL enabled);
HRESULT PutRuleProtocol(RuleRecord& rule, LONG protocol);
// Refused while the protocol is neither TCP nor UDP.
HRESULT PutRuleLocalPorts(RuleRecord& rule, std::wstring_view ports);
// An empty text is stored as "*" (every address), as on Windows.
HRESULT PutRuleRemoteAddresses(RuleRecord& rule, std::wstring_view addresses);
HRESULT PutRuleProfiles(RuleRecord& rule, LONG profiles);
HRESULT PutRuleInterfaceTypes(RuleRecord& rule, std::wstring_view types);

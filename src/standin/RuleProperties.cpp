#include "standin/RuleProperties.h"

#include "standin/Faults.h"
#include "standin/RuleValidation.h"

namespace {

template <class Value, class Check, class Apply>
HRESULT Set(FaultOperation operation, const Value& value, Check check, Apply apply)
{
    if (const auto fault = InjectedFault(operation)) return *fault;
    if (!check(value)) return E_INVALIDARG;
    apply(value);
    return S_OK;
}

bool AnyText(std::wstring_view) { return true; }

}  // namespace

HRESULT PutRuleName(RuleRecord& rule, std::wstring_view name)
{
    return Set(FaultOperation::PutName, name, IsValidRuleName, [&](std::wstring_view text) { rule.name = text; });
}

HRESULT PutRuleDescription(RuleRecord& rule, std::wstring_view description)
{
    return Set(FaultOperation::PutDescription, description, AnyText,
               [&](std::wstring_view text) { rule.description = text; });
}

HRESULT PutRuleGrouping(RuleRecord& rule, std::wstring_view grouping)
{
    return Set(FaultOperation::PutGrouping, grouping, AnyText, [&](std::wstring_view text) { rule.grouping = text; });
}

HRESULT PutRuleAction(RuleRecord& rule, LONG action)
{
    return Set(FaultOperation::PutAction, action, IsValidAction, [&](LONG value) { rule.action = value; });
}

HRESULT PutRuleDirection(RuleRecord& rule, LONG direction)
{
    return Set(FaultOperation::PutDirection, direction, IsValidDirection,
               [&](LONG value) { rule.direction = value; });
}

HRESULT PutRuleEnabled(RuleRecord& rule, VARIANT_BOOL enabled)
{
    return Set(FaultOperation::PutEnabled, enabled, [](VARIANT_BOOL) { return true; },
               [&](VARIANT_BOOL value) { rule.enabled = value != VARIANT_FALSE; });
}

HRESULT PutRuleProtocol(RuleRecord& rule, LONG protocol)
{
    return Set(FaultOperation::PutProtocol, protocol, IsValidProtocol, [&](LONG value) { rule.protocol = value; });
}

HRESULT PutRuleLocalPorts(RuleRecord& rule, std::wstring_view ports)
{
    // Ports mean something only for TCP and UDP; the firewall refuses them
    // while the protocol is another one.
    return Set(
        FaultOperation::PutLocalPorts, ports,
        [&](std::wstring_view text) { return ProtocolHasPorts(rule.protocol) && IsValidLocalPorts(text); },
        [&](std::wstring_view text) { rule.localPorts = text; });
}

HRESULT PutRuleRemoteAddresses(RuleRecord& rule, std::wstring_view addresses)
{
    return Set(FaultOperation::PutRemoteAddresses, addresses, IsValidRemoteAddresses,
               [&](std::wstring_view text) { rule.remoteAddresses = text.empty() ? L"*" : text; });
}

HRESULT PutRuleProfiles(RuleRecord& rule, LONG profiles)
{
    return Set(FaultOperation::PutProfiles, profiles, IsValidProfiles, [&](LONG value) { rule.profiles = value; });
}

HRESULT PutRuleInterfaceTypes(RuleRecord& rule, std::wstring_view types)
{
    return Set(FaultOperation::PutInterfaceTypes, types, IsValidInterfaceTypes,
               [&](std::wstring_view text) { rule.interfaceTypes = text; });
}

#include "standin/RuleProperties.h"

#include "standin/Faults.h"
#include "standin/RuleValidation.h"

namespace {

template <class Value, class Check, class Apply>
HRESULT Set(FaultOperation operation, RuleEdit& edit, const Value& value, Check check, Apply apply)
{
    if (const auto fault = InjectedFault(operation)) return *fault;
    RuleRecord* rule = nullptr;
    if (const HRESULT begun = edit.Begin(rule); FAILED(begun)) return begun;
    if (!check(*rule, value)) return E_INVALIDARG;
    apply(*rule, value);
    return edit.Commit();
}

// A check that needs only the value.
template <auto Valid>
constexpr auto Only = [](const RuleRecord&, const auto& value) { return Valid(value); };

bool AnyText(std::wstring_view) { return true; }
bool AnyFlag(VARIANT_BOOL) { return true; }

}  // namespace

HRESULT PutRuleName(RuleEdit& rule, std::wstring_view name)
{
    return Set(FaultOperation::PutName, rule, name, Only<IsValidRuleName>,
               [](RuleRecord& r, std::wstring_view text) { r.name = text; });
}

HRESULT PutRuleDescription(RuleEdit& rule, std::wstring_view description)
{
    return Set(FaultOperation::PutDescription, rule, description, Only<AnyText>,
               [](RuleRecord& r, std::wstring_view text) { r.description = text; });
}

HRESULT PutRuleGrouping(RuleEdit& rule, std::wstring_view grouping)
{
    return Set(FaultOperation::PutGrouping, rule, grouping, Only<AnyText>,
               [](RuleRecord& r, std::wstring_view text) { r.grouping = text; });
}

HRESULT PutRuleAction(RuleEdit& rule, LONG action)
{
    return Set(FaultOperation::PutAction, rule, action, Only<IsValidAction>,
               [](RuleRecord& r, LONG value) { r.action = value; });
}

HRESULT PutRuleDirection(RuleEdit& rule, LONG direction)
{
    // Judged with the rule's ports, as put_LocalPorts is with its direction
    // (PortsFitDirection).
    return Set(
        FaultOperation::PutDirection, rule, direction,
        [](const RuleRecord& r, LONG value) { return IsValidDirection(value) && PortsFitDirection(r.localPorts, value); },
        [](RuleRecord& r, LONG value) { r.direction = value; });
}

HRESULT PutRuleEnabled(RuleEdit& rule, VARIANT_BOOL enabled)
{
    return Set(FaultOperation::PutEnabled, rule, enabled, Only<AnyFlag>,
               [](RuleRecord& r, VARIANT_BOOL value) { r.enabled = value != VARIANT_FALSE ? 1 : 0; });
}

HRESULT PutRuleProtocol(RuleEdit& rule, LONG protocol)
{
    // Ports belong to TCP and UDP: a rule that has some must lose them before
    // it takes a protocol without ports, as the firewall's documentation of a
    // rule says (remove the ports, then change the protocol).
    return Set(
        FaultOperation::PutProtocol, rule, protocol,
        [](const RuleRecord& r, LONG value) {
            return IsValidProtocol(value) &&
                   (ProtocolHasPorts(value) || (r.localPorts == L"*" && r.remotePorts == L"*"));
        },
        [](RuleRecord& r, LONG value) { r.protocol = value; });
}

HRESULT PutRuleLocalPorts(RuleEdit& rule, std::wstring_view ports)
{
    // Ports mean something only for TCP and UDP; the firewall refuses them
    // while the protocol is another one.
    return Set(
        FaultOperation::PutLocalPorts, rule, ports,
        [](const RuleRecord& r, std::wstring_view text) {
            return ProtocolHasPorts(r.protocol) && IsValidLocalPorts(text) && PortsFitDirection(text, r.direction);
        },
        [](RuleRecord& r, std::wstring_view text) { r.localPorts = text; });
}

HRESULT PutRuleRemoteAddresses(RuleEdit& rule, std::wstring_view addresses, std::wstring* formed)
{
    const auto apply = [](RuleRecord& r, std::wstring_view text) { r.remoteAddresses = text.empty() ? L"*" : text; };
    if (formed == nullptr) return Set(FaultOperation::PutRemoteAddresses, rule, addresses, Only<IsValidRemoteAddresses>, apply);
    // The check writes the normal form as it reads the text.
    std::wstring normal;
    const HRESULT result = Set(
        FaultOperation::PutRemoteAddresses, rule, addresses,
        [&normal](const RuleRecord&, std::wstring_view text) { return ValidRemoteAddressesForm(text, normal); }, apply);
    if (SUCCEEDED(result)) *formed = std::move(normal);
    return result;
}

HRESULT PutRuleProfiles(RuleEdit& rule, LONG profiles)
{
    return Set(FaultOperation::PutProfiles, rule, profiles, Only<IsValidProfiles>,
               [](RuleRecord& r, LONG value) { r.profiles = value; });
}

HRESULT PutRuleInterfaceTypes(RuleEdit& rule, std::wstring_view types)
{
    return Set(FaultOperation::PutInterfaceTypes, rule, types, Only<IsValidInterfaceTypes>,
               [](RuleRecord& r, std::wstring_view text) { r.interfaceTypes = text; });
}

HRESULT PutRuleRemotePorts(RuleEdit& rule, std::wstring_view ports)
{
    return Set(
        FaultOperation::PutRemotePorts, rule, ports,
        [](const RuleRecord& r, std::wstring_view text) { return ProtocolHasPorts(r.protocol) && IsValidRemotePorts(text); },
        [](RuleRecord& r, std::wstring_view text) { r.remotePorts = text; });
}

HRESULT PutRuleLocalAddresses(RuleEdit& rule, std::wstring_view addresses)
{
    return Set(FaultOperation::PutLocalAddresses, rule, addresses, Only<IsValidLocalAddresses>,
               [](RuleRecord& r, std::wstring_view text) { r.localAddresses = text.empty() ? L"*" : text; });
}

HRESULT PutRuleApplicationName(RuleEdit& rule, std::wstring_view application)
{
    return Set(FaultOperation::PutApplicationName, rule, application, Only<AnyText>,
               [](RuleRecord& r, std::wstring_view text) { r.applicationName = text; });
}

HRESULT PutRuleServiceName(RuleEdit& rule, std::wstring_view service)
{
    return Set(FaultOperation::PutServiceName, rule, service, Only<AnyText>,
               [](RuleRecord& r, std::wstring_view text) { r.serviceName = text; });
}

HRESULT PutRuleEdgeTraversal(RuleEdit& rule, VARIANT_BOOL traversal)
{
    return Set(FaultOperation::PutEdgeTraversal, rule, traversal, Only<AnyFlag>,
               [](RuleRecord& r, VARIANT_BOOL value) { r.edgeTraversal = value != VARIANT_FALSE ? 1 : 0; });
}

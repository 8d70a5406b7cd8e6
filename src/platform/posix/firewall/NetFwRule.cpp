#include "platform/posix/firewall/NetFwRule.h"

#include "standin/RuleValidation.h"
#include "platform/posix/com/Bstr.h"

namespace {

// The shape of every setter: an injected fault first (it replaces the whole
// call), then the value's check, then the change. A refused value leaves the
// property as it was.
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

bool NetFwRule::Implements(REFIID iid) const
{
    return iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwRule;
}

HRESULT NetFwRule::get_Name(BSTR* name)
{
    if (const auto fault = InjectedFault(FaultOperation::GetName)) {
        if (name != nullptr) *name = nullptr;
        return *fault;
    }
    if (name == nullptr) return E_POINTER;
    *name = AllocateStandInString(record_.name);
    return *name == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT NetFwRule::put_Name(BSTR name)
{
    return Set(FaultOperation::PutName, BstrText(name), IsValidRuleName,
               [this](std::wstring_view text) { record_.name = text; });
}

HRESULT NetFwRule::put_Description(BSTR description)
{
    return Set(FaultOperation::PutDescription, BstrText(description), AnyText,
               [this](std::wstring_view text) { record_.description = text; });
}

HRESULT NetFwRule::put_Grouping(BSTR grouping)
{
    return Set(FaultOperation::PutGrouping, BstrText(grouping), AnyText,
               [this](std::wstring_view text) { record_.grouping = text; });
}

HRESULT NetFwRule::put_Action(NET_FW_ACTION action)
{
    return Set(FaultOperation::PutAction, static_cast<LONG>(action), IsValidAction,
               [this](LONG value) { record_.action = value; });
}

HRESULT NetFwRule::put_Direction(NET_FW_RULE_DIRECTION direction)
{
    return Set(FaultOperation::PutDirection, static_cast<LONG>(direction), IsValidDirection,
               [this](LONG value) { record_.direction = value; });
}

HRESULT NetFwRule::put_Enabled(VARIANT_BOOL enabled)
{
    return Set(FaultOperation::PutEnabled, enabled, [](VARIANT_BOOL) { return true; },
               [this](VARIANT_BOOL value) { record_.enabled = value != VARIANT_FALSE; });
}

HRESULT NetFwRule::put_Protocol(LONG protocol)
{
    return Set(FaultOperation::PutProtocol, protocol, IsValidProtocol,
               [this](LONG value) { record_.protocol = value; });
}

HRESULT NetFwRule::put_LocalPorts(BSTR ports)
{
    // Ports mean something only for TCP and UDP; the firewall refuses them
    // while the protocol is another one.
    return Set(
        FaultOperation::PutLocalPorts, BstrText(ports),
        [this](std::wstring_view text) { return ProtocolHasPorts(record_.protocol) && IsValidLocalPorts(text); },
        [this](std::wstring_view text) { record_.localPorts = text; });
}

HRESULT NetFwRule::put_RemoteAddresses(BSTR addresses)
{
    return Set(FaultOperation::PutRemoteAddresses, BstrText(addresses), IsValidRemoteAddresses,
               [this](std::wstring_view text) { record_.remoteAddresses = text.empty() ? L"*" : text; });
}

HRESULT NetFwRule::put_Profiles(LONG profiles)
{
    return Set(FaultOperation::PutProfiles, profiles, IsValidProfiles,
               [this](LONG value) { record_.profiles = value; });
}

HRESULT NetFwRule::put_InterfaceTypes(BSTR types)
{
    return Set(FaultOperation::PutInterfaceTypes, BstrText(types), IsValidInterfaceTypes,
               [this](std::wstring_view text) { record_.interfaceTypes = text; });
}

#include "platform/posix/firewall/NetFwRule.h"

#include "standin/RuleProperties.h"
#include "platform/posix/com/Bstr.h"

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

HRESULT NetFwRule::put_Name(BSTR name) { return PutRuleName(record_, BstrText(name)); }

HRESULT NetFwRule::put_Description(BSTR description) { return PutRuleDescription(record_, BstrText(description)); }

HRESULT NetFwRule::put_Grouping(BSTR grouping) { return PutRuleGrouping(record_, BstrText(grouping)); }

HRESULT NetFwRule::put_Action(NET_FW_ACTION action) { return PutRuleAction(record_, action); }

HRESULT NetFwRule::put_Direction(NET_FW_RULE_DIRECTION direction) { return PutRuleDirection(record_, direction); }

HRESULT NetFwRule::put_Enabled(VARIANT_BOOL enabled) { return PutRuleEnabled(record_, enabled); }

HRESULT NetFwRule::put_Protocol(LONG protocol) { return PutRuleProtocol(record_, protocol); }

HRESULT NetFwRule::put_LocalPorts(BSTR ports) { return PutRuleLocalPorts(record_, BstrText(ports)); }

HRESULT NetFwRule::put_RemoteAddresses(BSTR addresses)
{
    return PutRuleRemoteAddresses(record_, BstrText(addresses));
}

HRESULT NetFwRule::put_Profiles(LONG profiles) { return PutRuleProfiles(record_, profiles); }

HRESULT NetFwRule::put_InterfaceTypes(BSTR types) { return PutRuleInterfaceTypes(record_, BstrText(types)); }

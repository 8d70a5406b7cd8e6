#include <new>

#include "standin/FirewallObjects.h"
#include "standin/RuleProperties.h"

namespace {

// Asked for by INetFwRules::Add only: a rule object of the simulated firewall
// answers with itself, so that Add can read its properties. A query is safe
// on any object, where a cast would not be: under Wine the rule given to Add
// may be another program's. {5E1D7C2A-8B43-4F6E-9A0D-3C7B21E4F865}
constexpr IID OwnRuleObject = {0x5e1d7c2a, 0x8b43, 0x4f6e, {0x9a, 0x0d, 0x3c, 0x7b, 0x21, 0xe4, 0xf8, 0x65}};

}  // namespace

HRESULT NetFwRule_create(REFIID iid, void** object) { return HandOut(new (std::nothrow) NetFwRule(), iid, object); }

bool NetFwRule::Implements(REFIID iid) const
{
    return iid == IidOf<IUnknown>() || iid == IidOf<IDispatch>() || iid == IidOf<INetFwRule>() ||
           iid == OwnRuleObject;
}

ComReference<NetFwRule> NetFwRule::Own(INetFwRule* rule)
{
    void* object = nullptr;
    if (FAILED(rule->QueryInterface(OwnRuleObject, &object)) || object == nullptr) return {};
    return ComReference<NetFwRule>(static_cast<NetFwRule*>(static_cast<INetFwRule*>(object)));
}

HRESULT NetFwRule::get_Name(BSTR* name)
{
    if (const auto fault = InjectedFault(FaultOperation::GetName)) {
        if (name != nullptr) *name = nullptr;
        return *fault;
    }
    if (name == nullptr) return E_POINTER;
    *name = AllocateServerString(record_.name);
    return *name == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT NetFwRule::put_Name(BSTR name) { return PutRuleName(record_, BstrText(name)); }

HRESULT NetFwRule::put_Description(BSTR description) { return PutRuleDescription(record_, BstrText(description)); }

HRESULT NetFwRule::put_Protocol(LONG protocol) { return PutRuleProtocol(record_, protocol); }

HRESULT NetFwRule::put_LocalPorts(BSTR ports) { return PutRuleLocalPorts(record_, BstrText(ports)); }

HRESULT NetFwRule::put_RemoteAddresses(BSTR addresses)
{
    return PutRuleRemoteAddresses(record_, BstrText(addresses));
}

HRESULT NetFwRule::put_Direction(NET_FW_RULE_DIRECTION direction) { return PutRuleDirection(record_, direction); }

HRESULT NetFwRule::put_InterfaceTypes(BSTR types) { return PutRuleInterfaceTypes(record_, BstrText(types)); }

HRESULT NetFwRule::put_Enabled(VARIANT_BOOL enabled) { return PutRuleEnabled(record_, enabled); }

HRESULT NetFwRule::put_Grouping(BSTR grouping) { return PutRuleGrouping(record_, BstrText(grouping)); }

HRESULT NetFwRule::put_Profiles(LONG profiles) { return PutRuleProfiles(record_, profiles); }

HRESULT NetFwRule::put_Action(NET_FW_ACTION action) { return PutRuleAction(record_, action); }

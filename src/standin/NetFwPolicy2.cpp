#include <new>

#include "standin/FirewallObjects.h"
#include "standin/PolicySettings.h"

HRESULT NetFwPolicy2_create(std::shared_ptr<RuleStore> store, REFIID iid, void** object)
{
    return HandOut(new (std::nothrow) NetFwPolicy2(std::move(store)), iid, object);
}

bool NetFwPolicy2::Implements(REFIID iid) const
{
    return iid == IidOf<IUnknown>() || iid == IidOf<IDispatch>() || iid == IidOf<INetFwPolicy2>();
}

HRESULT NetFwPolicy2::get_Rules(INetFwRules** rules)
{
    if (const auto fault = InjectedFault(FaultOperation::GetRules)) {
        if (rules != nullptr) *rules = nullptr;
        return *fault;
    }
    if (rules == nullptr) return E_POINTER;
    *rules = new (std::nothrow) NetFwRules(store_);
    return *rules == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT NetFwPolicy2::get_LocalPolicyModifyState(NET_FW_MODIFY_STATE* state)
{
    if (const auto fault = InjectedFault(FaultOperation::GetLocalPolicyModifyState)) return *fault;
    if (state == nullptr) return E_POINTER;
    *state = ModifyStateFromEnvironment();
    return S_OK;
}

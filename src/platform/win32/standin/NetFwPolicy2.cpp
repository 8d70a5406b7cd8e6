/*
 * Each successful get_Rules call makes a new collection that shares this policy's store.
 */
#include <new>

#include "platform/win32/standin/StandInObjects.h"

bool NetFwPolicy2::Implements(REFIID iid) const
{
    return iid == IidOf<IUnknown>() || iid == IidOf<IDispatch>() || iid == IidOf<INetFwPolicy2>();
}

HRESULT NetFwPolicy2::get_Rules(INetFwRules** rules)
{
    // An injected fault comes before the null check, so this branch must test rules itself.
    if (const auto fault = InjectedFault(FaultOperation::GetRules)) {
        if (rules != nullptr) *rules = nullptr;
        return *fault;
    }
    if (rules == nullptr) return E_POINTER;
    *rules = new (std::nothrow) NetFwRules(store_);
    return *rules == nullptr ? E_OUTOFMEMORY : S_OK;
}

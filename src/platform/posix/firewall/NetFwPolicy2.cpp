#include <new>

#include "platform/posix/firewall/NetFwPolicy2.h"
#include "platform/posix/firewall/NetFwRules.h"

bool NetFwPolicy2::Implements(REFIID iid) const
{
    return iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwPolicy2;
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

#include <new>

#include "standin/FirewallObjects.h"

bool RuleEnumerator::Implements(REFIID iid) const
{
    return iid == IidOf<IUnknown>() || iid == IidOf<IEnumVARIANT>();
}

HRESULT RuleEnumerator::Next(ULONG count, VARIANT* elements, ULONG* fetched)
{
    if (fetched != nullptr) *fetched = 0;
    if (const auto fault = InjectedFault(FaultOperation::Next)) return *fault;
    // COM lets a caller leave out the fetched count only when asking for one.
    if (elements == nullptr || (fetched == nullptr && count != 1)) return E_POINTER;

    ULONG given = 0;
    for (; given < count && next_ < walk_->Size(); ++given, ++next_) {
        INetFwRule* rule = new (std::nothrow) NetFwRule(walk_, next_);
        if (rule == nullptr) break;
        elements[given].vt = VT_DISPATCH;
        elements[given].pdispVal = rule;
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

#include <new>

#include "platform/posix/firewall/NetFwRules.h"
#include "platform/posix/firewall/RuleEnumerator.h"
#include "platform/posix/firewall/NetFwRule.h"
#include "platform/posix/com/Bstr.h"
#include "platform/Privilege.h"

bool NetFwRules::Implements(REFIID iid) const
{
    return iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwRules;
}

HRESULT NetFwRules::Add(INetFwRule* rule)
{
    if (const auto fault = InjectedFault(FaultOperation::Add)) return *fault;
    if (!IsRunningAsAdmin()) return E_ACCESSDENIED;
    if (rule == nullptr) return E_POINTER;
    // Only the stand-in's own rule objects carry properties it can read.
    const auto* own = dynamic_cast<const NetFwRule*>(rule);
    if (own == nullptr) return E_INVALIDARG;
    // As on Windows, a rule needs a name before it can be added.
    if (own->Record().name.empty()) return E_INVALIDARG;
    return store_->Insert(own->Record());
}

HRESULT NetFwRules::Remove(BSTR name)
{
    if (const auto fault = InjectedFault(FaultOperation::Remove)) return *fault;
    if (!IsRunningAsAdmin()) return E_ACCESSDENIED;
    return store_->RemoveFirstNamed(BstrText(name));
}

HRESULT NetFwRules::get__NewEnum(IUnknown** enumerator)
{
    if (const auto fault = InjectedFault(FaultOperation::NewEnum)) {
        if (enumerator != nullptr) *enumerator = nullptr;
        return *fault;
    }
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    std::vector<std::wstring> rules;
    if (const HRESULT read = store_->Snapshot(rules); FAILED(read)) return read;
    *enumerator = new (std::nothrow) RuleEnumerator(std::move(rules));
    return *enumerator == nullptr ? E_OUTOFMEMORY : S_OK;
}


#include <new>

#include "standin/FirewallObjects.h"
#include "standin/PolicySettings.h"

bool NetFwRules::Implements(REFIID iid) const
{
    return iid == IidOf<IUnknown>() || iid == IidOf<IDispatch>() || iid == IidOf<INetFwRules>();
}

HRESULT NetFwRules::get_Count(LONG* count)
{
    if (count == nullptr) return E_POINTER;
    return store_->Count(*count);
}

HRESULT NetFwRules::Add(INetFwRule* rule)
{
    if (const auto fault = InjectedFault(FaultOperation::Add)) return *fault;
    if (!MayChangeRules()) return E_ACCESSDENIED;
    if (rule == nullptr) return E_POINTER;
    // Only the simulated firewall's own rule objects carry properties it can read.
    const ComPtr<NetFwRule> own = NetFwRule::Own(rule);
    if (!own) return E_INVALIDARG;
    const RuleRecord* properties = nullptr;
    RuleRecord stored;
    if (const HRESULT read = own->Properties(properties, stored); FAILED(read)) return read;
    // As on Windows, a rule needs a name before it can be added.
    if (properties->name.empty()) return E_INVALIDARG;
    // A limit on the addresses of one rule that only Add enforces, for tests
    // (VEK_FIREWALL_ADD_LIMIT): the setter took the text.
    if (const auto limit = AddLimitFromEnvironment(); limit && RemoteAddressItems(properties->remoteAddresses) > *limit)
        return E_INVALIDARG;
    return store_->Insert(*properties);
}

HRESULT NetFwRules::Remove(BSTR name)
{
    if (const auto fault = InjectedFault(FaultOperation::Remove)) return *fault;
    if (!MayChangeRules()) return E_ACCESSDENIED;
    const HRESULT removed = store_->RemoveFirstNamed(TextOf(name));
    WalkReads::NoteStoredChange();
    return removed;
}

HRESULT NetFwRules::get__NewEnum(IUnknown** enumerator)
{
    if (const auto fault = InjectedFault(FaultOperation::NewEnum)) {
        if (enumerator != nullptr) *enumerator = nullptr;
        return *fault;
    }
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    RuleSnapshot rules;
    if (const HRESULT read = store_->Snapshot(rules); FAILED(read)) return read;
    WalkRef walk(new (std::nothrow) WalkReads(store_, std::move(rules)));
    if (!walk) return E_OUTOFMEMORY;
    *enumerator = new (std::nothrow) RuleEnumerator(std::move(walk));
    return *enumerator == nullptr ? E_OUTOFMEMORY : S_OK;
}

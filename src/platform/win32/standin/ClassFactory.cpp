#include "platform/win32/standin/ClassFactory.h"
#include "platform/win32/standin/RegistryStore.h"
#include "standin/Faults.h"
#include "standin/FirewallObjects.h"

namespace {

LONG serverLocks = 0;

HRESULT CreatePolicy(REFIID iid, void** object)
{
    std::shared_ptr<RuleStore> store;
    if (const HRESULT opened = RegistryStore::Open(store); FAILED(opened)) return opened;
    return NetFwPolicy2_create(std::move(store), iid, object);
}

// One class object per class, as long-lived as the DLL: its references are
// not counted, and it is never freed.
class ClassFactory final : public IClassFactory {
public:
    constexpr ClassFactory(FaultOperation creation, HRESULT (*create)(REFIID, void**))
        : creation_(creation), create_(create)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (iid != IidOf<IUnknown>() && iid != IidOf<IClassFactory>()) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // What the program's CoCreateInstance of the class comes to, so its
    // fault (CoCreateInstance:NetFwPolicy2, CoCreateInstance:NetFwRule) is
    // counted here.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (const auto fault = InjectedFault(creation_)) return *fault;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return create_(iid, object);
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&serverLocks);
        else
            InterlockedDecrement(&serverLocks);
        return S_OK;
    }

private:
    FaultOperation creation_;
    HRESULT (*create_)(REFIID, void**);
};

ClassFactory policyFactory(FaultOperation::CreatePolicy, CreatePolicy);
ClassFactory ruleFactory(FaultOperation::CreateRule, NetFwRule_create);

}  // namespace

HRESULT GetClassFactory(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_NetFwPolicy2) return policyFactory.QueryInterface(iid, object);
    if (clsid == CLSID_NetFwRule) return ruleFactory.QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

LONG ServerLocks() noexcept { return InterlockedCompareExchange(&serverLocks, 0, 0); }

// COM start-up, the class objects and object creation, and the stand-in's
// start-up work: this translation unit is in every program that uses COM
// (CoInitializeEx lives here, and the link forces it in besides), so its
// static initialiser is where the fault list is read, before main runs.

#include <ComApi.h>

#include "platform/linux/standin/SqliteStore.h"
#include "standin/ClassFactory.h"
#include "standin/Faults.h"
#include "standin/FirewallObjects.h"
#include "standin/LazyStore.h"

namespace {

// COM is started per thread; each successful CoInitializeEx needs its
// CoUninitialize.
struct Apartment {
    ULONG starts = 0;
    DWORD mode = 0;
};
thread_local Apartment apartment;

[[maybe_unused]] const bool faultsLoaded = (LoadFaultsFromEnvironment(), true);

HRESULT CreatePolicy(REFIID iid, void** object)
{
    std::shared_ptr<RuleStore> store;
    const StoreOpener open = [location = FindRuleStore()](bool create, std::shared_ptr<RuleStore>& opened) {
        return create ? SqliteStore::Open(location, opened) : SqliteStore::OpenExisting(location, opened);
    };
    if (const HRESULT opened = OpenStoreAtFirstAdd(open, store); FAILED(opened)) return opened;
    return NetFwPolicy2_create(std::move(store), iid, object);
}

ClassFactory policyFactory(FaultOperation::CreatePolicy, CreatePolicy);
ClassFactory ruleFactory(FaultOperation::CreateRule, NetFwRule_create);

}  // namespace

// Named for the linker (see CMakeLists.txt), so that the static library's
// member holding this file is always linked.
extern "C" const bool vek_standin_runtime_anchor = true;

HRESULT CoInitializeEx(void* reserved, DWORD mode)
{
    if (const auto fault = InjectedFault(FaultOperation::CoInitializeEx)) return *fault;
    if (reserved != nullptr) return E_INVALIDARG;
    if (apartment.starts > 0 && apartment.mode != mode) return RPC_E_CHANGED_MODE;
    if (apartment.starts++ == 0) {
        apartment.mode = mode;
        return S_OK;
    }
    return S_FALSE;
}

void CoUninitialize()
{
    if (apartment.starts > 0) --apartment.starts;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void* reserved, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (apartment.starts == 0) return CO_E_NOTINITIALIZED;
    if (reserved != nullptr) return E_INVALIDARG;
    if (clsid == CLSID_NetFwPolicy2) return policyFactory.QueryInterface(iid, object);
    if (clsid == CLSID_NetFwRule) return ruleFactory.QueryInterface(iid, object);
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    if (const HRESULT found = CoGetClassObject(clsid, context, nullptr, IidOf<IClassFactory>(),
                                               reinterpret_cast<void**>(&factory));
        FAILED(found))
        return found;
    const HRESULT created = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return created;
}

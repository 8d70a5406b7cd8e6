// COM start-up and object creation, and the stand-in's start-up work: this
// translation unit is in every program that uses COM (CoInitializeEx lives
// here, and the link forces it in besides), so its static initialiser is
// where the fault list is read, before main runs.

#include <ComApi.h>

#include "platform/posix/firewall/RuleStore.h"
#include "standin/Faults.h"
#include "standin/FirewallObjects.h"

namespace {

// COM is started per thread; each successful CoInitializeEx needs its
// CoUninitialize.
struct Apartment {
    ULONG starts = 0;
    DWORD mode = 0;
};
thread_local Apartment apartment;

[[maybe_unused]] const bool faultsLoaded = (LoadFaultsFromEnvironment(), true);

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

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    const bool policy = clsid == CLSID_NetFwPolicy2;
    const bool rule = clsid == CLSID_NetFwRule;
    if (policy || rule)
        if (const auto fault = InjectedFault(policy ? FaultOperation::CreatePolicy : FaultOperation::CreateRule))
            return *fault;
    if (apartment.starts == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (rule) return NetFwRule_create(iid, object);
    if (!policy) return REGDB_E_CLASSNOTREG;

    std::shared_ptr<RuleStore> store;
    if (const HRESULT opened = SqliteStore::Open(FindRuleStore(), store); FAILED(opened)) return opened;
    return NetFwPolicy2_create(std::move(store), iid, object);
}

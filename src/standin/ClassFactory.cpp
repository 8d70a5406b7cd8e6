#include "standin/ClassFactory.h"

namespace {

std::atomic<long> serverLocks{0};

}  // namespace

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IidOf<IUnknown>()) && !(iid == IidOf<IClassFactory>())) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (const auto fault = InjectedFault(creation_)) return *fault;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return create_(iid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    if (lock)
        serverLocks.fetch_add(1, std::memory_order_relaxed);
    else
        serverLocks.fetch_sub(1, std::memory_order_relaxed);
    return S_OK;
}

long ServerLocks() noexcept { return serverLocks.load(std::memory_order_relaxed); }

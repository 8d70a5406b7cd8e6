#pragma once
// Base of the simulated firewall's COM objects. Each object is its interface
// (the vtable comes first), with the reference count beside it; it is made
// with one reference, owned by whoever made it, and freed by its last
// Release. Every object alive is counted (ObjectCount.h).

#include <atomic>
#include <optional>
#include <string_view>

#include "platform/ComServer.h"
#include "platform/ComOwners.h"

#include "standin/Faults.h"
#include "standin/ObjectCount.h"

template <class Interface>
class ComObject : public Unoffered<Interface> {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // Counted as a call of the program when it asks for an interface that
    // fault injection names (IEnumVARIANT, INetFwRule).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (const auto operation = CountedQuery(iid))
            if (const auto fault = InjectedFault(*operation)) return *fault;
        return QueryInternal(iid, object);
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // QueryInterface without fault injection, for the objects' own use.
    HRESULT QueryInternal(REFIID iid, void** object)
    {
        if (!Implements(iid)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }

protected:
    ComObject() noexcept { CountObjectCreated(); }
    virtual ~ComObject() { CountObjectDestroyed(); }

    // True for the ids of Interface and of the interfaces it derives from.
    virtual bool Implements(REFIID iid) const = 0;

private:
    static std::optional<FaultOperation> CountedQuery(REFIID iid)
    {
        if (iid == IidOf<IEnumVARIANT>()) return FaultOperation::QueryEnumVariant;
        if (iid == IidOf<INetFwRule>()) return FaultOperation::QueryRule;
        return std::nullopt;
    }

    std::atomic<ULONG> references_{1};
};

// Hands a new object out through iid. The maker's reference ends here, so a
// refused interface frees the object; *object is null then.
template <class Object>
HRESULT HandOut(Object* made, REFIID iid, void** object)
{
    if (object == nullptr) {
        if (made != nullptr) made->Release();
        return E_POINTER;
    }
    *object = nullptr;
    if (made == nullptr) return E_OUTOFMEMORY;
    const HRESULT queried = made->QueryInternal(iid, object);
    made->Release();
    return queried;
}

#pragma once
// Base of the stand-in's COM objects: reference counting, QueryInterface over
// one interface chain, and live-object accounting. An object starts with one
// reference, owned by whoever made it.

#include <atomic>
#include <optional>

#include <ComApi.h>

#include "platform/posix/com/Accounting.h"
#include "standin/Faults.h"

template <class Interface>
class ComObject : public Interface {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // Counted as a call of the program when it asks for an interface that
    // fault injection names (IEnumVARIANT, INetFwRule).
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (const auto operation = CountedQuery(iid))
            if (const auto fault = InjectedFault(*operation)) return *fault;
        return QueryInternal(iid, object);
    }

    ULONG AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() override
    {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // QueryInterface without fault injection, for the stand-in's own use.
    HRESULT QueryInternal(REFIID iid, void** object)
    {
        if (!Implements(iid)) return E_NOINTERFACE;
        Interface* self = this;
        self->AddRef();
        *object = self;
        return S_OK;
    }

protected:
    ComObject() noexcept { CountComObjectCreated(); }
    virtual ~ComObject() { CountComObjectDestroyed(); }

    // True for the ids of Interface and of the interfaces it derives from.
    virtual bool Implements(REFIID iid) const = 0;

private:
    static std::optional<FaultOperation> CountedQuery(REFIID iid)
    {
        if (iid == IID_IEnumVARIANT) return FaultOperation::QueryEnumVariant;
        if (iid == IID_INetFwRule) return FaultOperation::QueryRule;
        return std::nullopt;
    }

    std::atomic<ULONG> references_{1};
};

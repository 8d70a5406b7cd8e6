#pragma once
// Base of the stand-in DLL's COM objects. Each object is its interface (the
// vtable comes first), with the reference count beside it; the object is made
// with one reference, owned by whoever made it, and freed by its last Release.
// Every object alive is counted, for DllCanUnloadNow and for the report at
// DLL_PROCESS_DETACH.

#include <memory>
#include <optional>

#include <ComApi.h>

#include "standin/Faults.h"

void CountObjectCreated() noexcept;
void CountObjectDestroyed() noexcept;
LONG LiveObjects() noexcept;

template <class Interface>
class ComObject : public Interface {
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

    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // QueryInterface without fault injection, for the DLL's own use.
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

    LONG references_ = 1;
};

// The firewall interfaces are dual, but the tool calls their methods through
// the vtable only: type information and late binding are not offered.
template <class Interface>
class DispatchObject : public ComObject<Interface> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

// A reference the DLL holds itself, released when the owner goes.
struct ReleaseReference {
    void operator()(IUnknown* object) const noexcept { object->Release(); }
};
template <class T>
using ComReference = std::unique_ptr<T, ReleaseReference>;

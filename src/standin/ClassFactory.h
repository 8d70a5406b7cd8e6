#pragma once
// The class objects of the simulated firewall's two classes, one definition
// for both stand-ins: the Linux COM runtime's CoGetClassObject and the DLL's
// DllGetClassObject hand them out. Each lives as long as the program (or the
// DLL): its references are not counted, and it is not counted as an object
// (ObjectCount.h); LockServer is counted (ServerLocks).
//
// CreateInstance is what a CoCreateInstance of the class comes to, so the
// class's creation fault (CoCreateInstance:NetFwPolicy2,
// CoCreateInstance:NetFwRule) is counted there: a program that asks for the
// class object once and makes each object through it meets the fault at the
// same object as one that calls CoCreateInstance for each.

#include <atomic>

#include "platform/ComServer.h"

#include "standin/Faults.h"

class ClassFactory final : public IClassFactory {
public:
    using Create = HRESULT (*)(REFIID iid, void** object);

    constexpr ClassFactory(FaultOperation creation, Create create) : creation_(creation), create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The fault first, then aggregation (refused), then the object.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    FaultOperation creation_;
    Create create_;
};

// The locks LockServer holds, over both class objects.
long ServerLocks() noexcept;

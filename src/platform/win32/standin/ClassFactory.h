#pragma once
// The class objects of NetFwPolicy2 and NetFwRule, which the DLL hands to
// COM. They live as long as the DLL and are not counted as objects;
// LockServer is.

#include <ComApi.h>

HRESULT GetClassFactory(REFCLSID clsid, REFIID iid, void** object);
LONG ServerLocks() noexcept;

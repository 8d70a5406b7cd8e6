#pragma once
// The DLL's class objects of NetFwPolicy2 (over the registry store) and
// NetFwRule (standin/ClassFactory.h), as DllGetClassObject hands them to COM.

#include <ComApi.h>

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);

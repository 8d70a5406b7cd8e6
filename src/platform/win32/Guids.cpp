// Storage for the firewall's class and interface ids (CLSID_NetFwPolicy2,
// CLSID_NetFwRule, IID_INetFwRules, ...): <netfw.h> only declares them, and
// mingw-w64's uuid library does not carry them. <initguid.h> makes the ids
// declared after it definitions, so the headers that <netfw.h> relies on come
// first and keep their ids in the uuid library.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <initguid.h>

#include <netfw.h>

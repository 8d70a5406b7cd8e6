// Storage for the firewall's class and interface ids (CLSID_NetFwPolicy2,
// CLSID_NetFwRule, IID_INetFwRules, ...): <netfw.h> only declares them, and
// mingw-w64's uuid library does not carry them. <initguid.h> makes the ids
// declared after it definitions, so the headers that <netfw.h> relies on come
// first and keep their ids in the uuid library.
#include <WindowsBase.h>

#include <initguid.h>

#include <netfw.h>

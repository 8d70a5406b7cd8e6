#pragma once
// What the simulated firewall's COM objects (src/standin) take from the
// platform beside the interfaces of Com.h. CMake puts the platform's
// ComServerApi.h on the include path; both give:
//   - STDMETHODCALLTYPE, the calling convention of interface methods;
//   - Unoffered<I>: the interface I with every method that the objects do
//     not offer answering E_NOTIMPL (on Linux the interfaces declare only
//     what is offered, so nothing is left);
//   - AllocateServerString(text): the BSTR an object hands out, nullptr when
//     memory is exhausted. On Linux it is counted as alive like any BSTR but
//     is not a call of the program (fault injection ignores it).
#include "platform/Com.h"

#include <ComServerApi.h>

// The answer to "may this process change the rules?": Add and Remove give
// E_ACCESSDENIED when it is no. VEK_FIREWALL_ADMIN=1 or 0 decides when set;
// otherwise the process's administrator rights do.
bool MayChangeRules();

// The DLL's entry points.

#include <string>

#include "platform/win32/standin/ClassObjects.h"
#include "standin/ClassFactory.h"
#include "standin/Faults.h"
#include "standin/ObjectCount.h"

namespace {

// At DLL_PROCESS_DETACH the C runtime's streams may already be closed, so
// the line goes straight to the standard error handle.
void ReportLiveObjects()
{
    const long alive = LiveObjects();
    if (alive == 0) return;
    const std::string line =
        "vek-firewall stand-in: " + std::to_string(alive) + " COM objects still alive at exit\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    if (reason == DLL_PROCESS_DETACH) ReportLiveObjects();
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    // The fault list is read when the program first asks for a firewall
    // object, before it uses one. On Linux it is read before main: here the
    // DLL is loaded only then, and DllMain may not end the process. So a
    // malformed list ends the run (status 2) after the program has started,
    // with whatever it had written by then.
    [[maybe_unused]] static const bool faultsLoaded = (LoadFaultsFromEnvironment(), true);
    return GetClassObject(clsid, iid, object);
}

STDAPI DllCanUnloadNow()
{
    return LiveObjects() == 0 && ServerLocks() == 0 ? S_OK : S_FALSE;
}

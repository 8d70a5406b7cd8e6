#include "platform/ChangeLock.h"

#include <windows.h>

#include <memory>

#include "platform/Interruption.h"

namespace {

// In the global namespace, so that runs in every session (a scheduled task, a
// person's console, a remote shell) share it.
constexpr wchar_t MutexName[] = L"Global\\Vek.Firewall.Rules.Change";

// How often a waiting run looks again; between looks it sees a request to stop.
constexpr DWORD PollMilliseconds = 50;

struct HandleCloser {
    void operator()(void* handle) const noexcept { ::CloseHandle(handle); }
};
using MutexHandle = std::unique_ptr<void, HandleCloser>;

MutexHandle OpenOrCreateMutex()
{
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName);
    // Made by a run of another user (a task running as SYSTEM, say) whose
    // security lets this one wait on it but not create it anew.
    if (mutex == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED)
        mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, MutexName);
    return MutexHandle(mutex);
}

}  // namespace

void ChangeLock::Release() noexcept
{
    if (handle_ == NoHandle) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    handle_ = NoHandle;
}

// A named mutex leaves nothing behind: every run takes it alike.
ChangeLockResult TakeChangeLock(ChangeLock& lock, const std::function<void()>& waiting, LockedChanges)
{
    lock = ChangeLock();
    MutexHandle mutex = OpenOrCreateMutex();
    if (!mutex) return ChangeLockResult::Unavailable;
    for (bool told = false;;) {
        const DWORD waited = ::WaitForSingleObject(mutex.get(), told ? PollMilliseconds : 0);
        // WAIT_ABANDONED: the run that held it ended without letting go
        // (killed); the mutex is this run's now.
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) break;
        if (waited != WAIT_TIMEOUT) return ChangeLockResult::Unavailable;
        if (InterruptionRequested()) return ChangeLockResult::Interrupted;
        if (!told) {
            waiting();
            told = true;
        }
    }
    lock = ChangeLock(reinterpret_cast<std::intptr_t>(mutex.release()));
    return ChangeLockResult::Taken;
}

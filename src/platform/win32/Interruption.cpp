#include "platform/Interruption.h"

#include <WindowsBase.h>

#include <atomic>

namespace {

std::atomic<bool> requested{false};
// Set when a request is noted, and when the run has written its last line.
HANDLE noted = nullptr;
HANDLE handled = nullptr;

// Runs on a thread of its own, made by the system for each event.
BOOL WINAPI OnControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        requested = true;
        SetEvent(noted);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The process ends when this returns, and the system allows about
        // five seconds: wait for the run to finish its call and its lines.
        requested = true;
        SetEvent(noted);
        WaitForSingleObject(handled, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

bool InputIsConsole()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace

void WatchForInterruption()
{
    // Manual-reset events; never closed, as the handler may run until the
    // process ends.
    noted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

bool InterruptionRequested() noexcept { return requested; }

bool InterruptedWhileReading() noexcept
{
    if (!requested && noted != nullptr && InputIsConsole()) WaitForSingleObject(noted, 250);
    return requested;
}

void InterruptionHandled() noexcept
{
    if (handled != nullptr) SetEvent(handled);
}

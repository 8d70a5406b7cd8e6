#include "platform/Interruption.h"

#include <WindowsBase.h>

#include <atomic>

#include "platform/shared/CloseRequest.h"

namespace {

std::atomic<bool> requested{false};
std::atomic<bool> waitingForUser{false};
std::atomic<bool> lastLineWritten{false};
// Set when a request is noted; set when the process may end (the run has
// written its last line, or waits for the user).
HANDLE noted = nullptr;
HANDLE mayEnd = nullptr;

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
        // five seconds: while a command runs, wait for it to finish its call
        // and its lines.
        requested = true;
        SetEvent(noted);
        if (AnswerToClose({waitingForUser, lastLineWritten}) == CloseAnswer::WaitForRun)
            WaitForSingleObject(mayEnd, 4500);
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
    mayEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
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
    lastLineWritten = true;
    if (mayEnd != nullptr) SetEvent(mayEnd);
}

WaitingForUser::WaitingForUser() noexcept
{
    waitingForUser = true;
    // A window closed while the run was busy waits for this moment at the
    // latest: the run has finished what it was doing.
    if (requested && mayEnd != nullptr) SetEvent(mayEnd);
}

WaitingForUser::~WaitingForUser() { waitingForUser = false; }

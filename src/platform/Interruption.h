#pragma once

// The user's request to stop: Ctrl+C, Ctrl+Break or closing the console
// window on Windows; SIGINT, SIGTERM or SIGHUP elsewhere. Once watched for, such
// a request no longer ends the process at once: it is only noted, so that the
// call in progress can finish and the run can say what it did before it ends.

// Starts watching. Call it once, before the first firewall call.
void WatchForInterruption();

// True once a request to stop has come.
bool InterruptionRequested() noexcept;

// For a read of standard input that came back without an answer: true when a
// request to stop ended it. (On Windows, Ctrl+C at the console ends the read
// before the request is noted, on another thread; this waits a moment for it.)
bool InterruptedWhileReading() noexcept;

// Says that the run has written its last line after a request to stop. On
// Windows a closed console window ends the process as soon as the request
// is answered, so while a command runs the answer waits for this (a few
// seconds at most).
void InterruptionHandled() noexcept;

// Held while the run waits for the user: a read of standard input, the wait
// for Enter. Closing the console window then ends the process at once, as
// no firewall call is in progress and nothing is left to say; a window
// closed while the run was busy is let go as soon as the run waits for the
// user again. No effect on Linux.
class WaitingForUser {
public:
    WaitingForUser() noexcept;
    ~WaitingForUser();
    WaitingForUser(const WaitingForUser&) = delete;
    WaitingForUser& operator=(const WaitingForUser&) = delete;
};

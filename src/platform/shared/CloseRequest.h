#pragma once
// What the handler of a closed console window does with the process. The
// system ends the process when the handler returns, and allows it about five
// seconds: it is held only while the run has something to finish and say.

enum class CloseAnswer {
    EndNow,      // nothing is in progress: the process may end at once
    WaitForRun,  // hold it until the run has said its last line, a few seconds at most
};

// The run's state when the window is closed.
struct RunActivity {
    // The run waits for the user: a read of standard input (the menu, a
    // question) or the wait for Enter. No firewall call is in progress then,
    // and nothing is left unsaid.
    bool waitingForUser = false;
    // The run has written its last line after the request (InterruptionHandled).
    bool lastLineWritten = false;
};

constexpr CloseAnswer AnswerToClose(RunActivity activity) noexcept
{
    return activity.waitingForUser || activity.lastLineWritten ? CloseAnswer::EndNow : CloseAnswer::WaitForRun;
}

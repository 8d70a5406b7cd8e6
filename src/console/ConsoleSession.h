#pragma once

// The run's console, from before the first line to after the last. Making it
// prepares the standard streams (PrepareConsole). At its end, when the
// program has its console window to itself (HasConsoleOfItsOwn, decided when
// it was made), it writes "按回车键退出。" and waits for Enter, so that the
// window that closes with the program is read first, whichever way the run
// ended. Make it before anything else of the run, so that it ends last.
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

private:
    bool waitAtEnd_ = false;
};

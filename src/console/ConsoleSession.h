#pragma once

// How a run ends on a console window of the program's own.
enum class EndOfRun {
    Pause,  // the interactive tool: a person reads the last lines first
    Leave,  // a command line: its caller (a script, a scheduled task) never waits
};

// The run's console, from before the first line to after the last. Making it
// prepares the standard streams (PrepareConsole). At its end, for a run that
// pauses, when a person started the program in a console window of its own
// (HasConsoleOfItsOwn, decided when it was made), it writes "按回车键退出。"
// and waits for Enter, so that the window that closes with the program is
// read first, whichever way the run ended. Make it before anything else of
// the run, so that it ends last.
class ConsoleSession {
public:
    explicit ConsoleSession(EndOfRun end);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

private:
    bool waitAtEnd_ = false;
};

#pragma once

// What a command tells the program driver when it returns: whether it
// reported a problem (the menu then drops what was typed ahead), or was
// interrupted, which ends the run (the driver reports "操作已中断。"). The exit
// status is the reporter's (firewall/Reporter.h), not read from this.
enum class CommandStatus {
    Done,
    ProblemReported,
    Interrupted,  // the user asked to stop; the command has said what it did
};

#pragma once

// What a menu command tells the program driver when it returns: whether it
// wrote a line that reports a problem (a rejected answer, an address file that
// cannot be used, a rule that could not be removed). The driver turns any
// reported problem into exit status 1; an interrupted command ends the run
// (the driver writes "操作已中断。"), with exit status 1 too.
enum class CommandStatus {
    Done,
    ProblemReported,
    Interrupted,  // the user asked to stop; the command has said what it did
};

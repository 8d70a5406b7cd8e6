#pragma once

// What a menu command tells the program driver when it returns: whether it
// wrote a line that reports a problem (a rejected answer, an address file that
// cannot be used, a rule that could not be removed). The driver turns any
// reported problem into exit status 1.
enum class CommandStatus {
    Done,
    ProblemReported,
};

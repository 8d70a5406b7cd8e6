#pragma once
// The command line: what a script asks of the tool by named words instead of
// answers on standard input. Parsing makes no firewall object and writes
// nothing. The commands, the options each takes and their usage lines are
// the rows of frontend/Commands.h; an option takes its value as the next
// argument or after '=' in the same one (--per-rule=10).
#include <string>
#include <vector>

#include "frontend/Commands.h"
#include "platform/ProgramArguments.h"

// Reads the arguments after the program's name; there is at least one. The
// commands and what each takes are the rows of frontend/Commands.h.
CommandRequest ParseCommandLine(const std::vector<ProgramArgument>& arguments);

// The usage text --help writes, code page 936 text ending with a line end,
// with a part for each command row.
std::string UsageText();

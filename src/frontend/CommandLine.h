#pragma once
// The command line: what a script asks of the tool by named words instead of
// answers on standard input. Parsing makes no firewall object and writes
// nothing. Today's commands:
//
//   vek-firewall add|sync --direction in|out|both --protocol tcp|udp|any
//                         --action allow|block [--ports all|TEXT] --per-rule N
//                         [--file PATH] [--what-if]
//   vek-firewall delete [--what-if]
//   vek-firewall list
//   vek-firewall --help | -h | /?
//   vek-firewall --version
//
// An option takes its value as the next argument or after '=' in the same
// one (--per-rule=10).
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

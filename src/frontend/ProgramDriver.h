#pragma once
#include <vector>

#include "platform/ProgramArguments.h"

// One run of the interactive tool: the privilege status line, COM and the
// firewall policy, the banner, the main menu until the user leaves, input
// ends, or a firewall failure ends the run, then the clean-up and, in a
// console window a person started it in, "按回车键退出。" and a wait for
// Enter (ConsoleSession; a command line never waits). Reads std::cin, writes std::cout.
// Returns the exit status: 1 when the run wrote any line that reports a
// problem (a failed call and the top-level failure line, a removal that
// failed, a rejected answer, an address file that cannot be used), else 0.
int RunProgram();

// The exit status of a command line that cannot be run as given.
inline constexpr int UsageErrorStatus = 2;

// One run of a command given by arguments (at least one; see
// frontend/CommandLine.h). --help and --version write to std::cout and
// return 0. A usage error writes "vek-firewall: <what is wrong>" and
// "用法: vek-firewall --help" to std::cerr and returns UsageErrorStatus before
// any firewall object is made. Otherwise the command runs as its menu
// command does, without banner, menu or question; the status line is
// written only when the process lacks administrator rights. It never waits
// for Enter at its end, whoever started it. Returns the exit status as
// RunProgram does.
int RunCommandLine(const std::vector<ProgramArgument>& arguments);

#pragma once

// One run of the tool: the privilege status line, COM and the firewall policy,
// the banner, the main menu until the user leaves, input ends, or a firewall
// failure ends the run, then the clean-up. Reads std::cin, writes std::cout.
// Returns the exit code, 0 on every path that reaches the clean-up.
int RunProgram();

#pragma once

// One run of the tool: the privilege status line, COM and the firewall policy,
// the banner, the main menu until the user leaves, input ends, or a firewall
// failure ends the run, then the clean-up and, in a console window of the
// program's own, "按回车键退出。" and a wait for Enter (ConsoleSession). Reads
// std::cin, writes std::cout.
// Returns the exit status: 1 when the run wrote any line that reports a
// problem (a failed call and the top-level failure line, a removal that
// failed, a rejected answer, an address file that cannot be used), else 0.
int RunProgram();

#pragma once
#include <string>
#include <vector>

#include "Processes.h"

// The programs the comparisons run, each in a folder of its own with the
// store in it ($VEK_FIREWALL_STORE), as an administrator, without faults,
// standard input, output and error in the folder as <name>.in, .out and .err. A child past
// $VEK_BENCH_CPU_LIMIT seconds of CPU (300 unless set) is stopped.
//
// A run of the .exe under Wine would be made the same way: argv "wine" and
// the program, WINEPREFIX a prefix of the run's own with the Windows
// stand-in registered, and the store read back from that prefix's registry.

// The built tool, given answers on standard input.
ChildLaunch ToolChild(const std::string& folder, const std::string& name, const std::string& answers);

// The built tool, given a command line; standard input is empty.
ChildLaunch ToolCommandChild(const std::string& folder, const std::string& name, std::vector<std::string> arguments);

// vek-bench-calls: the tool's firewall calls alone.
ChildLaunch CallsChild(const std::string& folder, const std::string& name, std::vector<std::string> arguments);

// vek-bench in a child mode (ChildModes.h): the store's SQLite work alone.
ChildLaunch FloorChild(const std::string& folder, const std::string& name, std::vector<std::string> arguments);

// What the last run of the launch wrote on standard output.
std::string OutputOf(const ChildLaunch& launch);

#pragma once
#include <string>

// The work a benchmark runs in a child of its own, so that its CPU time and
// peak memory are the child's alone:
//   --child idle                  nothing: the baseline of the peak memory
//   --child count FILE            CountIpFileLines
//   --child read FILE             ReadIpFile
//   --child store-add COUNT       COUNT rules made and added straight through
//                                 the firewall objects, as the add command makes them
//   --child store-delete          every rule with the tool's prefix removed
//                                 straight through the firewall objects
// Each writes "peak_kib <n>" and "result <n>" on standard output.
// Returns the process's exit code.
int RunChildMode(int argc, char** argv);

struct ChildReport {
    long peakKiB = -1;
    long result = -1;
};

ChildReport ParseChildReport(const std::string& output);

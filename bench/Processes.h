#pragma once
#include <string>
#include <utility>
#include <vector>

// Child processes for the benchmarks that time a whole program run, with the
// CPU time the kernel charged to the child.

struct ChildLaunch {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no '/'
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    std::string workDir;     // empty: the current one
    std::string stdinPath;   // empty: /dev/null
    std::string stdoutPath;  // empty: /dev/null
    std::string stderrPath;  // empty: /dev/null
    long cpuLimitSeconds = 0;  // 0: none; past it the child is killed (SIGXCPU)
};

struct ChildRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system
    int exitCode = -1;      // -1 when the child did not exit normally
};

ChildRun RunChild(const ChildLaunch& launch);

// A child with these arguments and everything else at its default.
ChildLaunch Command(std::vector<std::string> argv, std::string stdoutPath = {});

// This program's own file, for the benchmarks that re-run it in a child mode.
const std::string& SelfPath();

// The peak resident set of this process in KiB (VmHWM). Unlike the child's
// ru_maxrss, it does not include the parent's resident set inherited at fork.
long PeakResidentKiB();

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

#pragma once
#include <string>
#include <utility>
#include <vector>

// Every program the benchmarks time runs as a child, started through
// vek-bench-launch: a small static program that forks the child, waits for
// it and reports what the kernel charged to it. The launcher is there for
// the peak memory: a child's ru_maxrss keeps the resident set of the process
// it was forked from, so forked straight from vek-bench it would count
// vek-bench's own memory; the launcher's is a few hundred KiB.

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
    double wallSeconds = 0;    // from the fork to the child's end, as the launcher saw it
    double userSeconds = 0;
    double systemSeconds = 0;
    long peakKiB = 0;          // the child's peak resident set (ru_maxrss)
    long minorFaults = 0;
    int exitCode = -1;         // -1 when the child did not exit normally
    int signal = 0;            // the signal that ended it, if one did

    double cpuSeconds() const { return userSeconds + systemSeconds; }
};

// Runs the child to its end. Throws when it cannot be started at all.
ChildRun RunChild(const ChildLaunch& launch);

// The launcher's side: runs argv[1..] with everything it inherited and
// writes its report on file descriptor 3. Returns the launcher's exit code.
int RunLauncher(int argc, char** argv);

// A child with these arguments and everything else at its default.
ChildLaunch Command(std::vector<std::string> argv, std::string stdoutPath = {});

// This program's own file, for the benchmarks that re-run it in a child mode.
const std::string& SelfPath();

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

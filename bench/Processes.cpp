/*
 * Runs a program two processes away and measures it. RunChild forks and execs the launcher;
 * RunLauncher, in that process, forks the program, reaps it with wait4 and writes one text line to
 * descriptor 3; RunChild reads the line from a pipe and parses it into a ChildRun. The dprintf
 * format on one side and the sscanf format on the other form one protocol and have to change
 * together.
 */
#include "Processes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace {

// The launcher's report reaches the parent on this descriptor.
constexpr int ReportFd = 3;

// Inherited entries named in either list are dropped first and setEnv is appended afterwards, so a
// changed name appears once: PATH=/a inherited with PATH set to /b leaves just PATH=/b. A name in
// both lists ends up set, because unsetEnv filters inherited entries alone.
std::vector<std::string> ChildEnvironment(const ChildLaunch& launch)
{
    std::vector<std::string> result;
    auto overridden = [&launch](std::string_view entry) {
        const std::string_view key = entry.substr(0, entry.find('='));
        for (const auto& [name, value] : launch.setEnv)
            if (key == name) return true;
        for (const auto& name : launch.unsetEnv)
            if (key == name) return true;
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!overridden(*entry)) result.emplace_back(*entry);
    for (const auto& [name, value] : launch.setEnv) result.push_back(name + "=" + value);
    return result;
}

// Runs in the forked child, so a failure ends it with _exit; an exception would unwind through the
// child's copy of the parent's stack.
void Redirect(const std::string& path, int target, int flags)
{
    const int fd = open(path.empty() ? "/dev/null" : path.c_str(), flags, 0600);
    if (fd < 0 || dup2(fd, target) < 0) _exit(126);
    close(fd);
}

double Seconds(const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; }

double Now()
{
    // The monotonic clock is not moved when the system time is set, so a difference of two
    // readings is a true duration.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

const char* LauncherPath() { return VEK_LAUNCH_PATH; }

}  // namespace

ChildRun RunChild(const ChildLaunch& launch)
{
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> environment = ChildEnvironment(launch);
    // Both arrays point into the strings of environment and arguments, so those vectors must not
    // change once the pointers are taken. The closing null marks the end for execve.
    std::vector<char*> envp, argv;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = launch.argv;
    // The launcher takes index 0 and the program moves to index 1, where RunLauncher expects it:
    // {"tool", "x"} becomes {launcher, "tool", "x"}.
    arguments.insert(arguments.begin(), LauncherPath());
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        if (launch.cpuLimitSeconds > 0) {
            // The soft limit raises SIGXCPU; the hard limit, a second later, kills a program that
            // survives it. A limit of 300 gives 300 and 301. Limits pass through fork and exec, so
            // this one reaches the program behind the launcher.
            const rlimit limit{static_cast<rlim_t>(launch.cpuLimitSeconds), static_cast<rlim_t>(launch.cpuLimitSeconds + 1)};
            setrlimit(RLIMIT_CPU, &limit);
        }
        // dup2 onto itself would keep the close-on-exec flag.
        if (report[1] == ReportFd ? fcntl(ReportFd, F_SETFD, 0) != 0 : dup2(report[1], ReportFd) < 0) _exit(126);
        // The directory changes before the redirections, so relative stream paths are resolved
        // inside workDir.
        if (!launch.workDir.empty() && chdir(launch.workDir.c_str()) != 0) _exit(126);
        Redirect(launch.stdinPath, 0, O_RDONLY);
        Redirect(launch.stdoutPath, 1, O_WRONLY | O_CREAT | O_TRUNC);
        Redirect(launch.stderrPath, 2, O_WRONLY | O_CREAT | O_TRUNC);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held its own write end, the read loop below would never see the end of the
    // pipe.
    close(report[1]);
    int status = 0;
    const pid_t waited = waitpid(child, &status, 0);
    // The report is one short line, written before the launcher exits: it is
    // in the pipe by now, and reading to the end cannot block on a writer.
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(report[0]);
    if (waited != child) throw std::runtime_error("waitpid failed");

    ChildRun run;
    // The launcher exits with 0 whenever it could measure, even if the program failed; that
    // failure arrives in the exit and signal fields. The run counts once all seven fields are
    // parsed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "wall %lf user %lf system %lf peak_kib %ld minflt %ld exit %d signal %d",
                    &run.wallSeconds, &run.userSeconds, &run.systemSeconds, &run.peakKiB, &run.minorFaults,
                    &run.exitCode, &run.signal) != 7)
        throw std::runtime_error("the launcher could not run " + launch.argv.at(0) + " (status " +
                                 std::to_string(status) + ")");
    return run;
}

int RunLauncher(int argc, char** argv)
{
    // Close-on-exec keeps the report descriptor from the measured program, which could otherwise
    // write into the report or hold the pipe open. The call also fails when descriptor 3 is not
    // open at all.
    if (argc < 2 || fcntl(ReportFd, F_SETFD, FD_CLOEXEC) != 0) return 2;
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execvp(argv[1], argv + 1);
        // A program that cannot be executed is therefore reported as a run with exit code 127.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 1;
    const double end = Now();
    // A program returning 3 is written as "exit 3 signal 0", one killed by SIGKILL as "exit -1
    // signal 9".
    dprintf(ReportFd, "wall %.9f user %.6f system %.6f peak_kib %ld minflt %ld exit %d signal %d\n", end - start,
            Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss, usage.ru_minflt,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return 0;
}

ChildLaunch Command(std::vector<std::string> argv, std::string stdoutPath)
{
    ChildLaunch launch;
    launch.argv = std::move(argv);
    launch.stdoutPath = std::move(stdoutPath);
    return launch;
}

const std::string& SelfPath()
{
    // Resolved on the first call and kept; the link names the running executable whatever argv[0]
    // or the current directory is.
    static const std::string path = std::filesystem::read_symlink("/proc/self/exe").string();
    return path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

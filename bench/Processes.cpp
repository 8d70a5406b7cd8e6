#include "Processes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <stdexcept>

extern char** environ;

namespace {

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

void Redirect(const std::string& path, int target, int flags)
{
    const int fd = open(path.empty() ? "/dev/null" : path.c_str(), flags, 0600);
    if (fd < 0 || dup2(fd, target) < 0) _exit(126);
    close(fd);
}

double Seconds(const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; }

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

}  // namespace

ChildRun RunChild(const ChildLaunch& launch)
{
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> environment = ChildEnvironment(launch);
    std::vector<char*> envp, argv;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = launch.argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const double start = Now();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        if (launch.cpuLimitSeconds > 0) {
            const rlimit limit{static_cast<rlim_t>(launch.cpuLimitSeconds), static_cast<rlim_t>(launch.cpuLimitSeconds + 1)};
            setrlimit(RLIMIT_CPU, &limit);
        }
        if (!launch.workDir.empty() && chdir(launch.workDir.c_str()) != 0) _exit(126);
        Redirect(launch.stdinPath, 0, O_RDONLY);
        Redirect(launch.stdoutPath, 1, O_WRONLY | O_CREAT | O_TRUNC);
        Redirect(launch.stderrPath, 2, O_WRONLY | O_CREAT | O_TRUNC);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    const double end = Now();

    ChildRun run;
    run.wallSeconds = end - start;
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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
    static const std::string path = std::filesystem::read_symlink("/proc/self/exe").string();
    return path;
}

long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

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

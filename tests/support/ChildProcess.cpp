#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace {

// A child that writes nothing for this many seconds hangs. (<chrono> cannot
// be compiled to code page 936.)
constexpr std::time_t SilenceLimitSeconds = 300;

void Close(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// NAME=VALUE texts: this process's environment with changes on top.
std::vector<std::string> EnvironmentText(const std::map<std::string, std::string>& changes)
{
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : changes) {
        if (value.empty())
            merged.erase(key);
        else
            merged[key] = value;
    }
    std::vector<std::string> text;
    for (const auto& [key, value] : merged) text.push_back(key + "=" + value);
    return text;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// True while the process waits in a write to its standard output:
// /proc/<pid>/syscall starts with the call's number and its first argument
// while the process waits in a call, and says "running" otherwise.
bool WaitsInWriteToOutput(pid_t pid)
{
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string descriptor;
    return call >> number >> descriptor && number == SYS_write && descriptor == "0x1";
}

// True while the signal waits to be taken by the process, which has not
// ended.
bool SignalPending(pid_t pid, int signalNumber)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ULL << (signalNumber - 1);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return false;
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            (std::stoull(line.substr(7), nullptr, 16) & bit) != 0)
            return true;
    }
    return false;
}

// What the pipe holds that has not been read.
int Unread(int fd)
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& workDir, const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> envText = EnvironmentText(environment);
    std::vector<char*> envp = Pointers(envText);
    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(argText);

    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // fork, not vfork or posix_spawn: the child's peak resident set then
    // starts from this (small) test process, not from its high-water mark.
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    toChild_ = in[1];
    fromOut_ = out[0];
    fromErr_ = err[0];
    fcntl(toChild_, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int* fd : {&toChild_, &fromOut_, &fromErr_}) Close(*fd);
}

bool ChildProcess::ReadUntil(const std::function<bool(const std::string&)>& done)
{
    std::time_t deadline = std::time(nullptr) + SilenceLimitSeconds;
    char buffer[1 << 16];
    while (!done(out_)) {
        if (fromOut_ < 0) return false;
        if (std::time(nullptr) > deadline) throw std::runtime_error("the program hangs");
        if (toChild_ >= 0 && pending_.empty() && closeWhenSent_) Close(toChild_);
        pollfd fds[3];
        int count = 0;
        fds[count++] = {fromOut_, POLLIN, 0};
        if (fromErr_ >= 0) fds[count++] = {fromErr_, POLLIN, 0};
        if (toChild_ >= 0 && !pending_.empty()) fds[count++] = {toChild_, POLLOUT, 0};
        if (poll(fds, count, 1000) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == toChild_) {
                const ssize_t n = write(toChild_, pending_.data(), pending_.size());
                if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
                if (n < 0 && errno != EAGAIN) {  // the program stopped reading
                    pending_.clear();
                    Close(toChild_);
                }
                continue;
            }
            const bool isOut = fds[i].fd == fromOut_;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (isOut ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
                deadline = std::time(nullptr) + SilenceLimitSeconds;
            } else if (n == 0 || errno != EINTR) {
                Close(isOut ? fromOut_ : fromErr_);
            }
        }
    }
    return true;
}

void ChildProcess::LetOutputBlock()
{
    const std::time_t deadline = std::time(nullptr) + SilenceLimitSeconds;
    // Twice in a row with nothing more in the pipe: the write waits for room,
    // it is not one that is just passing through.
    int unread = -1;
    for (int seen = 0; seen < 2;) {
        if (std::time(nullptr) > deadline) throw std::runtime_error("the program never waited to write");
        if (toChild_ >= 0 && !pending_.empty()) {
            const ssize_t n = write(toChild_, pending_.data(), pending_.size());
            if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
        }
        const int now = Unread(fromOut_);
        seen = now > 0 && now == unread && WaitsInWriteToOutput(pid_) ? seen + 1 : 0;
        unread = now;
        poll(nullptr, 0, 10);
    }
}

void ChildProcess::Kill(int signalNumber)
{
    if (pid_ <= 0) return;
    kill(pid_, signalNumber);
    // A reader that reads at once would make room for a write that waits,
    // and the write could then go on before the signal is taken.
    const std::time_t deadline = std::time(nullptr) + SilenceLimitSeconds;
    while (SignalPending(pid_, signalNumber)) {
        if (std::time(nullptr) > deadline) throw std::runtime_error("the program never took the signal");
        poll(nullptr, 0, 1);
    }
}

ChildEnd ChildProcess::Wait()
{
    CloseInput();
    ReadUntil([](const std::string&) { return false; });
    Close(toChild_);
    while (fromErr_ >= 0) {
        char buffer[4096];
        const ssize_t n = read(fromErr_, buffer, sizeof buffer);
        if (n > 0)
            err_.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            Close(fromErr_);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ChildEnd end;
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    end.peakKilobytes = usage.ru_maxrss;
    return end;
}

ToolResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir, const std::map<std::string, std::string>& environment,
                      std::string_view stdinBytes)
{
    ChildProcess child(program, arguments, workDir, environment);
    child.Send(stdinBytes);
    const ChildEnd end = child.Wait();
    return {child.Out(), child.Err(), end.exitCode};
}

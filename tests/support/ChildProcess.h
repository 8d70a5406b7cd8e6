#pragma once
// A program run as a child process, with pipes for its three standard
// streams. A test can feed it, read what it writes while it runs, stop it part
// way, and wait for its end; RunProcess does all of that in one call.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ToolResult {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int exitCode = -1;
};

struct ChildEnd {
    int exitCode = -1;       // the exit status, or 128 + the signal that ended it
    long peakKilobytes = 0;  // peak resident set
};

class ChildProcess {
public:
    // Starts program with the arguments in workDir. Its environment is this
    // process's with the entries of environment on top; an empty value
    // removes the variable.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& workDir, const std::map<std::string, std::string>& environment);
    // Kills a child that is still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Queues bytes for standard input; they are written while the outputs are read.
    void Send(std::string_view bytes) { pending_.append(bytes); }
    // Closes standard input once what is queued is written.
    void CloseInput() { closeWhenSent_ = true; }

    // Writes what is queued and reads both outputs until done(standard
    // output) holds or standard output ends. True when done holds. Throws when
    // the child stays silent for minutes (it hangs).
    bool ReadUntil(const std::function<bool(const std::string&)>& done);

    // Writes what is queued and stops reading standard output until the child
    // waits in a write to it, the pipe being full: a reader that has paused.
    // Throws when that does not come within minutes.
    void LetOutputBlock();

    // Sends the signal and waits, reading nothing, until the child has taken
    // it or has ended: a call it was waiting in has returned by then, whatever
    // the test reads next.
    void Kill(int signalNumber);

    // Closes standard input once it is written, reads both outputs to their
    // ends and waits for the child.
    ChildEnd Wait();

    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromOut_ = -1, fromErr_ = -1;
    std::string pending_;
    bool closeWhenSent_ = false;
    std::string out_, err_;
};

// Runs program with the given arguments, working folder, environment (as for
// ChildProcess) and the whole of stdinBytes as standard input; collects both
// outputs and the exit code.
ToolResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir, const std::map<std::string, std::string>& environment,
                      std::string_view stdinBytes);

#pragma once
// Runs the real program in a fresh folder with its own store, as a user would,
// and reads the store back by SQL.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/CaseFolder.h"
#include "support/ChildProcess.h"

// Text of a u8 literal as plain bytes: narrow literals in the tests are code
// page 936, like the program's, while the store holds UTF-8.
std::string Utf8(std::u8string_view text);

struct MeasuredRun {
    ToolResult result;
    long peakKilobytes = 0;  // the child's peak resident set
};

// A temporary folder, removed with everything in it at the end: the working
// folder of the runs, holding their store and their home folder.
class ToolFolder {
public:
    ToolFolder();
    ~ToolFolder();
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    const std::filesystem::path& Store() const { return store_; }

    void WriteIpFile(std::string_view bytes) const;

    // The changes to this process's environment for a run: the store set to
    // this folder's, VEK_FIREWALL_ADMIN=1, no faults, HOME and XDG_STATE_HOME
    // inside this folder, then the entries of env on top (an empty value
    // removes the variable).
    std::map<std::string, std::string> Environment(const std::map<std::string, std::string>& env = {}) const;

    // Runs the program with stdinBytes as its whole standard input, and the
    // arguments given.
    ToolResult Run(std::string_view stdinBytes, const std::map<std::string, std::string>& env = {},
                   const std::vector<std::string>& arguments = {}) const;
    MeasuredRun RunMeasured(std::string_view stdinBytes, const std::vector<std::string>& arguments = {}) const;
    // Starts the program, with the arguments given, as a child that the test
    // talks to while it runs.
    ChildProcess Start(const std::map<std::string, std::string>& env = {},
                       const std::vector<std::string>& arguments = {}) const;

    // The rules in the store, in store order; none when there is no store.
    std::vector<CaseRule> Rules() const;
    std::vector<std::string> RuleNames() const;
    // Puts rules into the store, as another program would by plain SQL;
    // StoreShape::Earlier makes the table as an earlier version did.
    enum class StoreShape { Current, Earlier };
    void Seed(const std::vector<CaseRule>& rules, StoreShape shape = StoreShape::Current) const;
    // The same for rules of these UTF-8 names, with every other field at its
    // default (any action, every profile, every address).
    void SeedRules(const std::vector<std::string>& names) const;

private:
    std::filesystem::path dir_;
    std::filesystem::path store_;
};

// The exit status of a run that wrote a line reporting a problem.
inline constexpr int ProblemReported = 1;

// A run that ended through the program's clean-up: nothing on standard error
// (the stand-in reports leaked objects and strings there) and the exit status
// given, 0 unless the run reported a problem.
void ExpectCleanRun(const ToolResult& result, int exitStatus = 0);

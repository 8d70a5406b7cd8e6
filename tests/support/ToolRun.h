#pragma once
// Runs the real program in a fresh folder with its own store, as a user would,
// and reads the store back by SQL.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ToolResult {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int exitCode = -1;
};

struct StoredRule {
    std::int64_t id = 0;
    std::string name, description, grouping;  // UTF-8, as stored
    int action = 0, direction = 0, enabled = 0, protocol = 0;
    std::string localPorts, remoteAddresses;
    std::int64_t profiles = 0;
    std::string interfaceTypes;
};

// Text of a u8 literal as plain bytes: narrow literals in the tests are code
// page 936, like the program's, while the store holds UTF-8.
std::string Utf8(std::u8string_view text);

class ToolFolder {
public:
    ToolFolder();
    ~ToolFolder();
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    const std::filesystem::path& Store() const { return store_; }

    void WriteIpFile(std::string_view bytes) const;

    // Runs the program with stdinBytes as its whole standard input. The
    // environment is this process's, with the store set to this folder's,
    // VEK_FIREWALL_ADMIN=1 and no faults, then the entries of env on top (an
    // empty value removes the variable).
    ToolResult Run(std::string_view stdinBytes, const std::map<std::string, std::string>& env = {}) const;

    std::vector<StoredRule> Rules() const;
    std::vector<std::string> RuleNames() const;
    // Runs SQL on the store, creating it when missing (with the program's schema).
    void Sql(const std::string& statements) const;
    // Puts rules with these UTF-8 names into the store, as another program
    // would by plain SQL (any action, every profile, every address).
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

// Five entries of the forms users write: an address, a network, a range.
inline constexpr char FiveEntries[] = "1.1.1.1\n2.2.2.0/24\n3.3.3.3-3.3.3.9\n4.4.4.4\n5.5.5.5\n";

// Spawns program with the given arguments, working folder, environment and
// standard input; collects both outputs and the exit code.
ToolResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir, const std::map<std::string, std::string>& environment,
                      std::string_view stdinBytes);

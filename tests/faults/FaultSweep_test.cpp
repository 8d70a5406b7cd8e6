// Every call the program makes to the stand-in, failed in turn. For a small
// add, sync and delete (from the command line, and the menu's add and delete),
// each fault operation's Nth call fails, for N = 1, 2, ... until a run no
// longer reaches an Nth call of it. Each run is held to the checks of
// support/RunChecks.h (nothing wider than asked, counts that match the store,
// exit status 1 exactly on a problem line, nothing leaked); a run that meets
// its fault must also report it. A run that does not meet its fault must be
// the fault-free run, byte for byte and rule for rule.
//
// The runs are in this process, as the fuzz target of the whole program does
// them; ctest runs each command and operation as a test of its own, so the
// sweep spreads over the test run's jobs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/ProgramDriver.h"
#include "platform/ProgramArguments.h"
#include "platform/linux/com/Accounting.h"
#include "standin/Faults.h"
#include "standin/ObjectCount.h"
#include "support/RunChecks.h"
#include "support/StreamSwap.h"
#include "support/ToolRun.h"

namespace {

using runchecks::AskedRules;
using runchecks::Rows;

constexpr HRESULT InjectedCode = static_cast<HRESULT>(0x80004005);
// No run here makes this many calls of one operation: a sweep that gets this
// far has lost count.
constexpr std::uint64_t CallLimit = 10000;

const std::string ToolDescription = Utf8(u8"此规则由 Vek 防火墙规则批量添加工具创建。");
const std::string ToolGroup = Utf8(u8"Vek防火墙规则");

// One of the tool's rules as an add with these settings makes it.
CaseRule ToolRule(std::string name, int direction, int protocol, int action, std::string ports,
                  std::string addresses)
{
    CaseRule rule;
    rule.name = std::move(name);
    rule.description = ToolDescription;
    rule.grouping = ToolGroup;
    rule.direction = direction;
    rule.protocol = protocol;
    rule.action = action;
    rule.localPorts = std::move(ports);
    rule.remoteAddresses = std::move(addresses);
    return rule;
}

enum class Kind { Add, Sync, Delete };

struct Command {
    const char* label;
    std::vector<std::string> arguments;  // empty: the menu, answering stdinText
    std::string stdinText;
    Kind kind;
    std::string ipFile;
    std::vector<CaseRule> seed;  // the tool's rules among the baseline's
    std::optional<AskedRules> asked;
};

const std::string Addresses = "192.0.2.1\n198.51.100.0/24\n\n2001:db8::1\n203.0.113.5-203.0.113.9\n";

AskedRules Asked(std::vector<int> directions, int protocol, int action, std::string ports, std::size_t perRule)
{
    return AskedRules{std::move(directions), protocol, action, std::move(ports), perRule, ToolDescription, ToolGroup};
}

// The file wants four rules, one address each. The sync's store holds one
// whose addresses are set in place, one whose action differs, one whose
// addresses are right but whose remote ports, local addresses, application,
// service and edge traversal were changed by hand (each set back in place),
// and one beyond what the file needs; the baseline adds two rules of one
// name, both removed, the name added again.
CaseRule EditedByHand(CaseRule rule)
{
    rule.remotePorts = "8080";
    rule.localAddresses = "10.0.0.1";
    rule.applicationName = "C:\\Tools\\agent.exe";
    rule.serviceName = "agentsvc";
    rule.edgeTraversal = 1;
    return rule;
}

const std::vector<CaseRule> SyncSeed = {
    ToolRule("Vek.Firewall.Rules2", 1, 6, 0, "80,443", "198.51.100.7"),
    ToolRule("Vek.Firewall.Rules3", 1, 6, 1, "80,443", "2001:db8::1"),
    EditedByHand(ToolRule("Vek.Firewall.Rules4", 1, 6, 0, "80,443", "203.0.113.5-203.0.113.9")),
    ToolRule("Vek.Firewall.Rules5", 1, 6, 0, "80,443", "192.0.2.200"),
};

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"CommandLineAdd",
         {"add", "--direction", "both", "--protocol", "tcp", "--action", "block", "--ports", "80,443", "--per-rule",
          "3"},
         "",
         Kind::Add,
         Addresses,
         {},
         Asked({1, 2}, 6, 0, "80,443", 3)},
        {"CommandLineSync",
         {"sync", "--direction", "in", "--protocol", "tcp", "--action", "block", "--ports", "80,443", "--per-rule",
          "1"},
         "",
         Kind::Sync,
         Addresses,
         SyncSeed,
         Asked({1}, 6, 0, "80,443", 1)},
        {"CommandLineDelete", {"delete"}, "", Kind::Delete, "", {ToolRule("Vek.Firewall.Rules2", 1, 6, 1, "*", "192.0.2.1")}, {}},
        // Menu 1, inbound, UDP, allow, custom port 53, two a rule; then leave.
        {"MenuAdd", {}, "1 1 2 1 2 53 2\n3\n", Kind::Add, Addresses, {}, Asked({1}, 17, 1, "53", 2)},
        {"MenuDelete", {}, "2\n3\n", Kind::Delete, "", {ToolRule("Vek.Firewall.Rules2", 1, 6, 1, "*", "192.0.2.1")}, {}},
    };
    return commands;
}

struct Outcome {
    std::string transcript;
    int exitCode = -1;
    Rows after;
    bool metFault = false;
    std::vector<std::string> problems;
};

// A scratch folder of this process, on a memory file system when there is
// one: every Add and Remove commits to the store.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::filesystem::path base = "/dev/shm";
        std::error_code error;
        if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "vek-fault-sweep-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& dir) : home_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~WorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(home_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path home_;
};

class Runner {
public:
    explicit Runner(const Command& command) : command_(command), store_((folder_.Dir() / "rules.db").string())
    {
        setenv("VEK_FIREWALL_STORE", store_.c_str(), 1);
        setenv("VEK_FIREWALL_ADMIN", "1", 1);
        unsetenv("VEK_FIREWALL_FAULTS");
        if (!command.ipFile.empty()) std::ofstream(folder_.Dir() / "ip.txt", std::ios::binary) << command.ipFile;
        typed_ = command.stdinText;
        for (const std::string& argument : command.arguments) typed_ += " " + argument;
    }

    // One run with the fault given, or none.
    Outcome Run(std::optional<FaultRule> fault)
    {
        runchecks::ResetStore(store_, command_.seed);
        const Rows before = StoreDatabase(store_).RulesWithIds();
        SetActiveFaults(fault ? std::vector<FaultRule>{*fault} : std::vector<FaultRule>{});
        const long objectsBefore = LiveObjects(), stringsBefore = LiveStrings();

        Outcome outcome;
        std::istringstream in(command_.stdinText);
        std::ostringstream out;
        {
            StreamSwap input(std::cin, in.rdbuf());
            StreamSwap output(std::cout, out.rdbuf());
            WorkingFolder working(folder_.Dir());
            outcome.exitCode = command_.arguments.empty() ? RunProgram() : RunCommandLine(Arguments());
            std::wcout.flush();
            std::cout.flush();
        }
        // The run met its fault unless it stopped short of the Nth call: one
        // more call of the operation, asked here, is then that Nth call, the
        // one that gets the fault. A run that met it made N calls or more.
        if (fault) outcome.metFault = !InjectedFault(fault->operation).has_value();
        SetActiveFaults({});

        outcome.transcript = out.str();
        outcome.after = StoreDatabase(store_).RulesWithIds();
        const std::string integrity = StoreDatabase(store_).IntegrityCheck();
        if (integrity != "ok") outcome.problems.push_back("store integrity: " + integrity);

        runchecks::RunRecord record;
        record.ipFile = command_.ipFile;
        record.typed = typed_;
        record.transcript = outcome.transcript;
        record.exitCode = outcome.exitCode;
        record.objectsLeaked = LiveObjects() - objectsBefore;
        record.stringsLeaked = LiveStrings() - stringsBefore;
        record.before = before;
        record.after = outcome.after;
        record.asked = command_.asked;
        record.countsLines = command_.kind != Kind::Sync;
        for (std::string& problem : runchecks::RunProblems(record)) outcome.problems.push_back(std::move(problem));
        CheckEnd(outcome);
        if (command_.kind == Kind::Sync) CheckSyncLines(before, outcome);
        return outcome;
    }

private:
    std::vector<ProgramArgument> Arguments() const
    {
        std::vector<std::string> texts = command_.arguments;
        std::vector<char*> argv;
        std::string program = "vek-firewall";
        argv.push_back(program.data());
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        return ProgramArguments(static_cast<int>(argv.size() - 1), argv.data());
    }

    // The run ends with its command's last line or the failure line, and
    // nothing after it.
    void CheckEnd(Outcome& outcome) const
    {
        const std::vector<std::string_view> lines = runchecks::LinesOf(outcome.transcript);
        const std::string_view last = lines.empty() ? std::string_view() : lines.back();
        const auto starts = [&](std::string_view start) { return last.substr(0, start.size()) == start; };
        bool ends = starts(FailureLineStart);
        if (command_.arguments.empty())
            ends = ends || std::string(last) + "\n" == LeaveLine;
        else if (command_.kind == Kind::Add)
            ends = ends || std::string(last) + "\n" == AddedLine;
        else if (command_.kind == Kind::Sync)
            ends = ends || starts("同步完成：") || starts("同步失败：");
        else
            ends = ends || std::string(last) + "\n" == DeleteDoneLine || starts("防火墙规则删除失败，");
        if (!ends || outcome.transcript.empty() || outcome.transcript.back() != '\n')
            outcome.problems.push_back("the run ended with another line: " + std::string(last));
    }

    // The sync's lines name what changed in the store: each rule it added
    // ("已添加规则") or removed ("已删除规则"), and each one it updated
    // ("已更新规则"), in place or by removing it and adding it again.
    void CheckSyncLines(const Rows& before, Outcome& outcome) const
    {
        std::int64_t lastBefore = 0;
        for (const auto& [id, rule] : before) lastBefore = std::max(lastBefore, id);
        std::map<std::int64_t, const CaseRule*> afterById;
        for (const auto& [id, rule] : outcome.after) afterById[id] = &rule;
        std::int64_t added = 0, removed = 0, inPlace = 0;
        for (const auto& [id, rule] : outcome.after) added += id > lastBefore;
        for (const auto& [id, rule] : before) {
            const auto found = afterById.find(id);
            if (found == afterById.end())
                ++removed;
            else if (!(*found->second == rule))
                ++inPlace;
        }
        const auto count = [&](std::string_view start) {
            std::int64_t n = 0;
            for (std::string_view line : runchecks::LinesOf(outcome.transcript)) n += line.substr(0, start.size()) == start;
            return n;
        };
        const std::int64_t addLines = count("已添加规则: "), removeLines = count("已删除规则: "),
                           updateLines = count("已更新规则: ");
        // An update by removing and adding again is one of each. The sync
        // removes such a rule before it adds it again, and writes its line
        // after both: a call that fails in between ends the run with that
        // one rule gone and not named.
        const std::int64_t again = added - addLines;
        const std::int64_t unnamed = removed - removeLines - again;
        const bool failed = outcome.transcript.find(FailureLineStart) != std::string::npos;
        if (again < 0 || unnamed < 0 || unnamed > (failed ? 1 : 0) || updateLines != inPlace + again)
            outcome.problems.push_back("the sync's lines (" + std::to_string(addLines) + " added, " +
                                       std::to_string(updateLines) + " updated, " + std::to_string(removeLines) +
                                       " removed) do not match the store (" + std::to_string(added) + " new, " +
                                       std::to_string(inPlace) + " changed in place, " + std::to_string(removed) +
                                       " gone)");
    }

    const Command& command_;
    ScratchFolder folder_;
    std::string store_;
    std::string typed_;
};

constexpr FaultOperation LastOperation = FaultOperation::SysAllocString;

struct SweepCase {
    std::size_t command;
    FaultOperation operation;
};

void PrintTo(const SweepCase& c, std::ostream* os)
{
    *os << Commands()[c.command].label << ", " << FaultOperationName(c.operation);
}

std::vector<SweepCase> EveryCase()
{
    std::vector<SweepCase> cases;
    for (std::size_t command = 0; command < Commands().size(); ++command)
        for (int op = 0; op <= static_cast<int>(LastOperation); ++op)
            cases.push_back({command, static_cast<FaultOperation>(op)});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<SweepCase>& info)
{
    std::string name = std::string(Commands()[info.param.command].label) + "_";
    for (char c : FaultOperationName(info.param.operation)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class FaultSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryCallFailedInTurnHoldsToTheChecks)
{
    const Command& command = Commands()[GetParam().command];
    const FaultOperation operation = GetParam().operation;
    Runner runner(command);

    const Outcome clean = runner.Run(std::nullopt);
    ASSERT_TRUE(clean.problems.empty()) << "the fault-free run: " << clean.problems.front() << "\n" << clean.transcript;
    ASSERT_EQ(clean.exitCode, 0) << clean.transcript;

    std::uint64_t met = 0;
    for (std::uint64_t nth = 1;; ++nth) {
        ASSERT_LT(nth, CallLimit) << "no end to the calls of " << FaultOperationName(operation);
        const Outcome run = runner.Run(FaultRule{operation, nth, InjectedCode});
        SCOPED_TRACE(std::string(FaultOperationName(operation)) + "#" + std::to_string(nth) + " failed; the run wrote:\n" +
                     run.transcript);
        if (!run.metFault) {
            // Fewer calls than N: the run is the fault-free one.
            EXPECT_EQ(run.transcript, clean.transcript);
            EXPECT_EQ(run.exitCode, clean.exitCode);
            EXPECT_EQ(run.after, clean.after);
            break;
        }
        ++met;
        for (const std::string& problem : run.problems) ADD_FAILURE() << problem;
        // A failed call is never passed over in silence.
        EXPECT_EQ(run.exitCode, 1);
    }
    std::printf("[ sweep    ] %s, %s: %llu calls failed in turn, %llu runs\n", command.label,
                std::string(FaultOperationName(operation)).c_str(), static_cast<unsigned long long>(met),
                static_cast<unsigned long long>(met + 2));
    RecordProperty("runs", static_cast<int>(met + 2));
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, testing::ValuesIn(EveryCase()), CaseName);

}  // namespace

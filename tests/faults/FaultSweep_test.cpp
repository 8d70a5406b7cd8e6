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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/ProgramDriver.h"
#include "platform/ProgramArguments.h"
#include "platform/linux/com/Accounting.h"
#include "standin/Faults.h"
#include "standin/ObjectCount.h"
#include "standin/RuleValidation.h"
#include "support/RunChecks.h"
#include "support/StreamSwap.h"
#include "support/ToolRun.h"

namespace {

using runchecks::AskedRules;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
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

// A list of seven, laid out by an add at two a rule, then edited: its second
// line gone, a line inserted at the top, its last line replaced.
const std::string ListBefore = "192.0.2.1\n192.0.2.2\n192.0.2.3\n192.0.2.4\n192.0.2.5\n192.0.2.6\n192.0.2.7\n";
const std::string ListEdited = "198.51.100.1\n192.0.2.1\n192.0.2.3\n192.0.2.4\n192.0.2.5\n192.0.2.6\n203.0.113.9\n";

// The rules an add of ListBefore at perRule a rule makes, with these settings.
std::vector<CaseRule> LaidOut(std::size_t perRule, int direction, int protocol, int action, const std::string& ports)
{
    std::vector<std::string> entries;
    std::istringstream in(ListBefore);
    for (std::string line; std::getline(in, line);) entries.push_back(line);
    std::vector<CaseRule> rules;
    for (std::size_t at = 0; at < entries.size(); at += perRule) {
        std::string addresses;
        for (std::size_t i = at; i < entries.size() && i < at + perRule; ++i)
            addresses += (addresses.empty() ? "" : ",") + entries[i];
        rules.push_back(ToolRule("Vek.Firewall.Rules" + std::to_string(rules.size() + 1), direction, protocol, action,
                                 ports, addresses));
    }
    return rules;
}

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
        {"SyncListEdited",
         {"sync", "--direction", "in", "--protocol", "tcp", "--action", "block", "--ports", "80", "--per-rule", "2"},
         "",
         Kind::Sync,
         ListEdited,
         LaidOut(2, 1, 6, 0, "80"),
         Asked({1}, 6, 0, "80", 2)},
        {"SyncSettingsChanged",
         {"sync", "--direction", "out", "--protocol", "udp", "--action", "allow", "--ports", "53", "--per-rule", "2"},
         "",
         Kind::Sync,
         ListBefore,
         LaidOut(2, 1, 6, 0, "80"),
         Asked({2}, 17, 1, "53", 2)},
        {"SyncProtocolToAny",
         {"sync", "--direction", "in", "--protocol", "any", "--action", "block", "--per-rule", "2"},
         "",
         Kind::Sync,
         ListEdited,
         LaidOut(2, 1, 6, 0, "80,443"),
         Asked({1}, 256, 0, "*", 2)},
        {"SyncPerRuleLowered",
         {"sync", "--direction", "both", "--protocol", "tcp", "--action", "block", "--ports", "80", "--per-rule",
          "1"},
         "",
         Kind::Sync,
         ListBefore,
         LaidOut(3, 1, 6, 0, "80"),
         Asked({1, 2}, 6, 0, "80", 1)},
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
        record.inPlace = command_.kind == Kind::Sync;
        for (std::string& problem : runchecks::RunProblems(record)) outcome.problems.push_back(std::move(problem));
        CheckEnd(outcome);
        if (command_.kind == Kind::Sync) {
            CheckSyncLines(before, outcome);
            CheckNoGap(before, outcome);
            CheckConverges(outcome);
        }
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

    // Every address that the tool's rules held before the run and that the
    // file still wants is in one of the tool's rules of each direction asked
    // after it, whatever call failed: a sync never opens a gap.
    void CheckNoGap(const Rows& before, Outcome& outcome) const
    {
        std::set<std::wstring> wanted;
        for (const std::string& entry : runchecks::AddressEntries(command_.ipFile))
            wanted.insert(NormalRemoteAddresses(Wide(entry)));
        const auto held = [](const Rows& rows, int direction) {
            std::set<std::wstring> items;
            for (const auto& [id, rule] : rows) {
                if (runchecks::ToolNumber(rule.name) == 0 || rule.direction != direction) continue;
                for (const std::string& item : runchecks::ItemsOf(rule.remoteAddresses))
                    items.insert(NormalRemoteAddresses(Wide(item)));
            }
            return items;
        };
        // With one direction asked, a rule whose direction the sync changes
        // holds its addresses in one direction or the other at every moment:
        // both count. With two, each direction is kept on its own.
        std::vector<std::vector<int>> kept;
        if (command_.asked->directions.size() == 1) kept.push_back({1, 2});
        else kept = {{1}, {2}};
        for (const std::vector<int>& directions : kept) {
            std::set<std::wstring> was, now;
            for (int direction : directions) {
                const std::set<std::wstring> b = held(before, direction), a = held(outcome.after, direction);
                was.insert(b.begin(), b.end());
                now.insert(a.begin(), a.end());
            }
            for (const std::wstring& entry : wanted)
                if (was.count(entry) != 0 && now.count(entry) == 0)
                    outcome.problems.push_back("an address wanted before and after is in no rule: " + Narrow(entry));
        }
    }

    // From what the run left, one sync without faults finishes the job and
    // the next one finds nothing to do.
    void CheckConverges(Outcome& outcome)
    {
        for (int pass = 0; pass < 2; ++pass) {
            std::ostringstream out;
            int status = 0;
            {
                std::istringstream in;
                StreamSwap input(std::cin, in.rdbuf());
                StreamSwap output(std::cout, out.rdbuf());
                WorkingFolder working(folder_.Dir());
                status = RunCommandLine(Arguments());
                std::wcout.flush();
                std::cout.flush();
            }
            const std::string text = out.str();  // the lines below look into it
            const std::vector<std::string_view> lines = runchecks::LinesOf(text);
            const std::string last = lines.empty() ? std::string() : std::string(lines.back());
            if (status != 0 || last.rfind("同步完成：", 0) != 0)
                outcome.problems.push_back("the sync after it did not finish the job: " + text);
            if (pass == 1 && last != "同步完成：无变化。")
                outcome.problems.push_back("the second sync after it still changed something: " + text);
            if (pass == 1 && text.find("已") != std::string::npos)
                outcome.problems.push_back("the second sync after it wrote a change: " + text);
        }
    }

    // The sync's lines name what changed in the store: each rule it added
    // ("已添加规则") or removed ("已删除规则"), and each one it updated
    // in place ("已更新规则"). Only a rule whose setters a failed call cut
    // short may be changed without its line.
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
        const bool failed = outcome.transcript.find(FailureLineStart) != std::string::npos;
        const std::int64_t unnamed = inPlace - updateLines;
        if (addLines != added || removeLines != removed || unnamed < 0 || unnamed > (failed ? 1 : 0))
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

// The .exe under Wine, against the Windows stand-in DLL in the prefix that
// $WINEPREFIX names (bench/run.sh makes it and keeps its wineserver running),
// beside vek-bench-calls.exe making the same COM calls through the same DLL:
// the difference between the two is the tool's own, whatever Wine and the
// stand-in cost per call. The rules live in the prefix's registry; the
// tests' rule-registry.exe clears or fills that key before each run.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "AddressData.h"
#include "Benchmarks.h"
#include "Rounds.h"
#include "Workspace.h"
#include "support/ChildProcess.h"

namespace {

// Add: inbound, TCP, allow, all ports, one address per rule; leave.
constexpr char AddAnswers[] = "1 1 1 1 1 1\n3\n";
constexpr char DeleteAnswers[] = "2\n3\n";  // delete; leave

const std::vector<std::pair<std::string, std::string>>& WineEnvironment()
{
    // A Chinese locale gives the prefix code page 936, as the tool expects.
    static const std::vector<std::pair<std::string, std::string>> environment = {{"WINEDEBUG", "-all"},
                                                                                 {"LC_ALL", "zh_CN.UTF-8"}};
    return environment;
}

// The wine program on $PATH: the tests' runner takes a program's path.
const std::string& WineProgram()
{
    static const std::string path = [] {
        const char* folders = std::getenv("PATH");
        for (std::string_view rest = folders != nullptr ? folders : ""; !rest.empty();) {
            const std::size_t end = std::min(rest.find(':'), rest.size());
            std::string candidate = std::string(rest.substr(0, end)) + "/wine";
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        throw std::runtime_error("no wine on PATH (scripts/install-deps.sh windows)");
    }();
    return path;
}

std::string InBuild(const std::string& file) { return Plan().wineBuild + "/" + file; }

// rule-registry.exe with that standard input; its standard output.
std::string Registry(const std::string& folder, const char* command, const std::string& input)
{
    std::map<std::string, std::string> environment;
    for (const auto& [name, value] : WineEnvironment()) environment[name] = value;
    const ToolResult result =
        RunProcess(WineProgram(), {InBuild("tests/windows/rule-registry.exe"), command}, folder, environment, input);
    if (result.exitCode != 0) throw std::runtime_error(std::string("rule-registry ") + command + ": " + result.err);
    return result.out;
}

std::string RulesLeft(const std::string& folder, long expected)
{
    const std::string dump = Registry(folder, "dump", "");
    long rules = 0;
    for (char c : dump) rules += c == '\n';
    if (rules == expected) return {};
    return std::to_string(rules) + " rules in the registry, not " + std::to_string(expected);
}

ChildLaunch WineChild(const std::string& folder, const std::string& name, std::vector<std::string> argv)
{
    ChildLaunch launch;
    argv.insert(argv.begin(), "wine");
    launch.argv = std::move(argv);
    launch.setEnv = WineEnvironment();
    launch.workDir = folder;
    launch.stdoutPath = "/dev/null";
    launch.stderrPath = folder + "/" + name + ".err";
    return launch;
}

// The seed lines of that many of the tool's rules.
std::string ToolRules(long rules)
{
    std::string lines;
    for (long number = 1; number <= rules; ++number)
        lines += "Vek.Firewall.Rules" + std::to_string(number) + "\t\t\t1\t1\t1\t6\t*\t" +
                 AddressLine(static_cast<std::size_t>(number - 1)) + "\t2147483647\tAll\n";
    return lines;
}

std::vector<Side> WineSides(const std::string& command, long rules)
{
    const std::string folder = MakeFolder("wine-" + command + "-" + std::to_string(rules));
    const bool add = command == "add";
    if (add) {
        WriteRuleTexts(folder + "/texts.txt", static_cast<std::size_t>(rules), 1);
        PlaceAddressFile(static_cast<std::size_t>(rules), folder + "/ip.txt");
    }
    const std::string seed = add ? std::string() : ToolRules(rules);
    std::vector<Side> sides;
    for (const char* sideName : {"tool", "calls"}) {
        Side side;
        side.name = sideName;
        if (side.name == "tool") {
            side.launch = WineChild(folder, sideName, {InBuild("vek-firewall.exe")});
            side.launch.stdinPath = folder + "/" + side.name + ".in";
            WriteWholeFile(side.launch.stdinPath, add ? AddAnswers : DeleteAnswers);
        } else {
            std::vector<std::string> arguments = {InBuild("bench/vek-bench-calls.exe"), command};
            if (add) arguments.push_back("texts.txt");
            side.launch = WineChild(folder, sideName, arguments);
        }
        side.prepare = [folder, seed] { Registry(folder, "seed", seed); };
        side.check = [folder, left = add ? rules : 0] { return RulesLeft(folder, left); };
        sides.push_back(std::move(side));
    }
    return sides;
}

// Rules left in the key after `copies` adds of `rules` rules each: every add
// names its rules from Vek.Firewall.Rules1 on, so each of those names is
// there `copies` times and no other. Why not, or empty.
std::string RuleCopiesLeft(const std::string& folder, long rules, long copies)
{
    const std::string dump = Registry(folder, "dump", "");
    std::map<std::string_view, long> names;
    long total = 0;
    for (std::string_view rest = dump; !rest.empty(); ++total) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        ++names[line.substr(0, line.find('\t'))];
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    if (total != rules * copies)
        return std::to_string(total) + " rules in the registry, not " + std::to_string(rules * copies);
    for (long number = 1; number <= rules; ++number) {
        const std::string name = "Vek.Firewall.Rules" + std::to_string(number);
        const auto found = names.find(name);
        const long count = found == names.end() ? 0 : found->second;
        if (count != copies)
            return std::to_string(count) + " rules named " + name + ", not " + std::to_string(copies);
    }
    return {};
}

// One add of `rules` rules alone; two such adds started at once in the same
// prefix; and the same two adds one after the other. Each side starts from a
// cleared rules key. Both adds of a pair read the same ip.txt and number
// their rules from 1, as two administrators running the tool at the same
// moment would. The adds take turns at the tool's change lock, so the pair
// at once is measured against the pair one after the other: the figure is
// what waiting at the lock costs beyond taking turns. Both pairs are started
// by one /bin/sh, so the shell's own start is on both sides.
std::vector<Side> WineTwoSides(long rules)
{
    const std::string folder = MakeFolder("wine-add-two-" + std::to_string(rules));
    PlaceAddressFile(static_cast<std::size_t>(rules), folder + "/ip.txt");
    const std::string answers = folder + "/add.in";
    WriteWholeFile(answers, AddAnswers);
    const std::string tool = InBuild("vek-firewall.exe");
    std::vector<Side> sides;
    for (const char* sideName : {"one", "two", "two-sequential"}) {
        Side side;
        side.name = sideName;
        if (side.name == "one") {
            side.launch = WineChild(folder, sideName, {tool});
            side.launch.stdinPath = answers;
        } else if (side.name == "two") {
            // Each add's own exit code counts; the shell waits for both.
            side.launch = WineChild(folder, sideName, {});
            side.launch.argv = {"/bin/sh", "-c",
                                "wine \"$0\" <\"$1\" >/dev/null & first=$!\n"
                                "wine \"$0\" <\"$1\" >/dev/null & second=$!\n"
                                "wait $first || exit 1\n"
                                "wait $second || exit 1\n",
                                tool, answers};
        } else {
            side.launch = WineChild(folder, sideName, {});
            side.launch.argv = {"/bin/sh", "-c",
                                "wine \"$0\" <\"$1\" >/dev/null || exit 1\n"
                                "wine \"$0\" <\"$1\" >/dev/null || exit 1\n",
                                tool, answers};
        }
        side.prepare = [folder] { Registry(folder, "seed", ""); };
        side.check = [folder, rules, copies = side.name == "one" ? 1L : 2L] {
            return RuleCopiesLeft(folder, rules, copies);
        };
        sides.push_back(std::move(side));
    }
    return sides;
}

// A replace of every rule against adding them: `sync` to outbound over the
// same addresses, one a rule, from a key holding `rules` inbound rules of the
// tool (each is then turned outbound in place; the rows in bench/README.md
// were measured when it was removed and added again), and `add` with the
// same options into a cleared key.
std::vector<Side> WineReplaceSides(long rules)
{
    const std::string folder = MakeFolder("wine-replace-" + std::to_string(rules));
    PlaceAddressFile(static_cast<std::size_t>(rules), folder + "/ip.txt");
    const std::string seed = ToolRules(rules);
    std::vector<Side> sides;
    for (const char* sideName : {"add", "replace"}) {
        Side side;
        side.name = sideName;
        side.launch = WineChild(folder, sideName,
                                {InBuild("vek-firewall.exe"), side.name == "add" ? "add" : "sync", "--direction", "out",
                                 "--protocol", "tcp", "--action", "allow", "--per-rule", "1"});
        side.prepare = [folder, seed = side.name == "add" ? std::string() : seed] { Registry(folder, "seed", seed); };
        side.check = [folder, rules] { return RulesLeft(folder, rules); };
        sides.push_back(std::move(side));
    }
    return sides;
}

// The add over one long line (the firewall refuses it) beside the tool
// leaving at once over a one-line file: the .exe's peak memory, whose wide
// text is two bytes a character. As on Linux, the line of Chinese characters
// goes through the command line with --json.
std::vector<Side> WineLongLineSides(LongLine kind, long bytes)
{
    const std::string name = std::string("wine-long-line-") + LongLineName(kind);
    const std::string longFolder = MakeFolder(name + "/long");
    const std::string oneFolder = MakeFolder(name + "/one");
    LongLineBytes(kind) = WriteLongLineFile(longFolder + "/ip.txt", static_cast<std::size_t>(bytes), kind);
    PlaceAddressFile(1, oneFolder + "/ip.txt");
    std::vector<Side> sides;
    for (const auto& [sideName, folder, answers] :
         {std::tuple{"long-add", longFolder, AddAnswers}, std::tuple{"one", oneFolder, "3\n"}}) {
        Side side;
        side.name = sideName;
        std::vector<std::string> argv{InBuild("vek-firewall.exe")};
        if (kind == LongLine::Chinese && side.name == "long-add")
            argv.insert(argv.end(), {"add", "--file", "ip.txt", "--direction", "in", "--protocol", "tcp", "--action",
                                     "block", "--per-rule", "1", "--json"});
        side.launch = WineChild(folder, sideName, argv);
        side.launch.stdinPath = folder + "/" + side.name + ".in";
        WriteWholeFile(side.launch.stdinPath, answers);
        side.expectedExit = side.name == "long-add" ? 1 : 0;  // the refused entry is a problem the run reports
        side.prepare = [folder = folder] { Registry(folder, "seed", ""); };
        side.check = [folder = folder] { return RulesLeft(folder, 0); };
        sides.push_back(std::move(side));
    }
    return sides;
}

}  // namespace

void RegisterWineBenchmarks()
{
    const BenchPlan& plan = Plan();
    if (plan.wineBuild.empty()) return;
    for (const char* command : {"add", "delete"})
        for (long rules : plan.wineRuleCounts)
            RegisterComparison({std::string("wine/") + command + "/" + std::to_string(rules),
                                plan.WineRoundsFor(rules), false, "tool",
                                [command = std::string(command), rules] { return WineSides(command, rules); }});
    RegisterComparison({"wine/add-two/" + std::to_string(plan.wineTwoRules), plan.wineTwoRounds, false, "two",
                        [rules = plan.wineTwoRules] { return WineTwoSides(rules); }});
    for (long rules : plan.wineReplaceRules)
        RegisterComparison({"wine/replace/" + std::to_string(rules), plan.wineReplaceRounds, false, "replace",
                            [rules] { return WineReplaceSides(rules); }});
    for (const LongLine kind : LongLines)
        RegisterComparison({LongLineBenchmark("wine", kind), plan.longLineRounds, false, "long-add",
                            [kind, bytes = plan.longLineBytes] { return WineLongLineSides(kind, bytes); }});
}

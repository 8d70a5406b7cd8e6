// The add and delete commands end to end: the built program against the
// stand-in's store, beside the same firewall calls made by vek-bench-calls
// (so that the tool's own share shows) and the same SQLite work done
// straight on the store (so that the store's own growth with its size shows).


#include <stdexcept>
#include <string>
#include <vector>

#include "AddressData.h"
#include "Benchmarks.h"
#include "Programs.h"
#include "Rounds.h"
#include "SeededStores.h"
#include "StoreFiles.h"
#include "Workspace.h"
#include "support/ChildProcess.h"

namespace {

// Add: inbound, TCP, allow, all ports, then the addresses per rule; leave.
std::string AddAnswers(long perRule) { return "1 1 1 1 1 " + std::to_string(perRule) + "\n3\n"; }
constexpr char DeleteAnswers[] = "2\n3\n";  // delete; leave
constexpr char LeaveAnswers[] = "3\n";
// The menu's last line, as the tool writes it (code page 936, as this file's
// narrow literals are).
constexpr char MenuLine[] = "3. 退出程序";

// The commands write a line per rule. A user's console cannot be had here,
// and a file beside the store would have its write-back fall among the
// store's flushes: the lines go nowhere, and what the tool pays is its own
// work and the write calls.
std::string QuietOutput() { return "/dev/null"; }

// A side of an add that runs a program into a store of its own, made anew
// before each run; its check counts the rules left there.
Side AddSide(const std::string& name, const std::string& sideFolder, ChildLaunch launch, long rules)
{
    Side side;
    side.name = name;
    side.launch = std::move(launch);
    side.launch.stdoutPath = QuietOutput();
    side.prepare = [sideFolder] { RemoveStore(sideFolder); };
    side.check = [sideFolder, rules] { return CheckStore(sideFolder, rules, rules); };
    return side;
}

// The tool over `entries` lines of ip.txt at perRule a rule.
Side ToolAddSide(const std::string& name, long entries, long perRule, long rules)
{
    const std::string sideFolder = MakeFolder(name + "/tool");
    PlaceAddressFile(static_cast<std::size_t>(entries), sideFolder + "/ip.txt");
    return AddSide("tool", sideFolder, ToolChild(sideFolder, "tool", AddAnswers(perRule)), rules);
}

long WriteTexts(const std::string& path, long entries, long perRule)
{
    return static_cast<long>(WriteRuleTexts(path, static_cast<std::size_t>(entries), static_cast<std::size_t>(perRule)));
}

// The three sides of an add: the tool over `entries` lines of ip.txt at
// perRule a rule, the calls alone and the SQLite work alone, each into a
// new store every run.
std::vector<Side> AddSides(const std::string& name, long entries, long perRule)
{
    const std::string texts = MakeFolder(name) + "/texts.txt";
    const long rules = WriteTexts(texts, entries, perRule);
    const std::string calls = MakeFolder(name + "/calls"), sqlite = MakeFolder(name + "/sqlite");
    return {ToolAddSide(name, entries, perRule, rules),
            AddSide("calls", calls, CallsChild(calls, "calls", {"add", texts}), rules),
            AddSide("sqlite", sqlite, FloorChild(sqlite, "sqlite", {"sqlite-add", texts}), rules)};
}

// The preflight's share of an add: the tool's whole add command over
// `entries` lines at perRule a rule; the preflight's calls alone for the
// same texts; and the same process with no text to check (start-up, the
// store opened, the scratch rule made), which is taken off the second.
// Neither of the last two adds a rule.
std::vector<Side> PreflightSides(const std::string& name, long entries, long perRule)
{
    const std::string folder = MakeFolder(name);
    const std::string texts = folder + "/texts.txt", none = folder + "/none.txt";
    const long rules = WriteTexts(texts, entries, perRule);
    WriteTexts(none, 0, 1);
    const std::string preflight = MakeFolder(name + "/preflight"), open = MakeFolder(name + "/open");
    return {ToolAddSide(name, entries, perRule, rules),
            AddSide("preflight", preflight, CallsChild(preflight, "preflight", {"preflight", texts}), 0),
            AddSide("open", open, CallsChild(open, "open", {"preflight", none}), 0)};
}

}  // namespace

namespace {

// The three sides of a delete of `rules` of the tool's rules among
// `unrelated` others, each over a fresh copy of the seeded store.
std::vector<Side> DeleteSides(const std::string& name, long rules, long unrelated)
{
    const std::string source = MakeDeleteTemplate(MakeFolder(name), rules, unrelated);
    std::vector<Side> sides;
    for (const char* sideName : {"tool", "calls", "sqlite"}) {
        const std::string sideFolder = MakeFolder(name + "/" + sideName);
        Side side;
        side.name = sideName;
        if (side.name == "tool")
            side.launch = ToolChild(sideFolder, sideName, DeleteAnswers);
        else if (side.name == "calls")
            side.launch = CallsChild(sideFolder, sideName, {"delete"});
        else
            side.launch = FloorChild(sideFolder, sideName, {"sqlite-delete"});
        side.launch.stdoutPath = QuietOutput();
        side.prepare = [source, sideFolder] { CopyStore(source, sideFolder); };
        side.check = [sideFolder, unrelated] { return CheckStore(sideFolder, unrelated, 0); };
        sides.push_back(std::move(side));
    }
    return sides;
}

// The tool starting up and leaving at once ("3"), as far as the banner and
// the menu, with a store of `rules` of its rules and with an empty store.
// The runs change neither store, so each side keeps its own for every round;
// the check that it still holds its rules reads the store, outside the time.
std::vector<Side> StartupSides(const std::string& name, long rules)
{
    std::vector<Side> sides;
    for (const auto& [sideName, held] : {std::pair<const char*, long>{"empty", 0}, {"full", rules}}) {
        const std::string folder = MakeFolder(name + "/" + sideName);
        MakeDeleteTemplate(folder, held, 0);
        PlaceAddressFile(1, folder + "/ip.txt");
        Side side;
        side.name = sideName;
        side.launch = ToolChild(folder, sideName, LeaveAnswers);
        side.check = [folder, held, launch = side.launch] {
            if (OutputOf(launch).find(MenuLine) == std::string::npos) return std::string("the menu was not shown");
            return CheckStore(folder, held, held);
        };
        sides.push_back(std::move(side));
    }
    return sides;
}

}  // namespace

void RegisterCommandBenchmarks()
{
    const BenchPlan& plan = Plan();
    for (long rules : plan.ruleCounts) {
        // A warm-up run costs as much as a round: only the short ones get one.
        const bool warmUp = rules <= 10'000;
        const std::string name = "add/" + std::to_string(rules);
        RegisterComparison({name, plan.RoundsFor(rules), warmUp, "tool", [name, rules] { return AddSides(name, rules, 1); }});
    }
    for (long rules : plan.ruleCounts) {
        const std::string name = "delete/" + std::to_string(rules);
        RegisterComparison({name, plan.RoundsFor(rules), rules <= 10'000, "tool",
                            [name, rules, &plan] { return DeleteSides(name, rules, plan.unrelatedRules); }});
    }
    const std::string foreign = "delete-foreign/" + std::to_string(plan.foreignRules);
    RegisterComparison({foreign, plan.rounds, true, "tool", [foreign, &plan] {
                            return DeleteSides(foreign, plan.foreignOwnRules, plan.foreignRules);
                        }});
    const std::string startup = "startup/" + std::to_string(plan.startupRules);
    RegisterComparison({startup, plan.rounds, true, "full",
                        [startup, &plan] { return StartupSides(startup, plan.startupRules); }});
    for (const auto& [entries, perRule] : {std::pair<long, long>{plan.preflightEntries, 1},
                                           std::pair<long, long>{plan.wideEntries, plan.widePerRule}}) {
        const std::string name = "preflight/" + std::to_string(perRule);
        RegisterComparison({name, plan.wideRounds, true, "tool",
                            [name, entries, perRule] { return PreflightSides(name, entries, perRule); }});
    }
    const std::string wide = "add-per-rule/" + std::to_string(plan.widePerRule);
    RegisterComparison({wide, plan.wideRounds, true, "tool",
                        [wide, &plan] { return AddSides(wide, plan.wideEntries, plan.widePerRule); }});
}

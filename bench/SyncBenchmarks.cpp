// The sync and list commands end to end, against the delete walk over the
// same store: the built program, a fresh copy of one store before each run,
// interleaved in each round. The store holds the tool's rules as its own sync
// of the address file made them (one address a rule) and other programs'
// rules spread among them (MakeSyncedTemplate).
//
//   delete          the menu-free delete: the reference, one walk and a
//                   Remove for each of the tool's rules
//   sync-unchanged  sync with the same file: one walk, nothing changed
//   sync-1pct       sync with 1% of the file's lines changed: those rules
//                   get their addresses set in place
//   list            the list command: one walk, every rule's properties read

#include <map>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "AddressData.h"
#include "Benchmarks.h"
#include "Programs.h"
#include "Rounds.h"
#include "SeededStores.h"
#include "StoreFiles.h"
#include "Workspace.h"

namespace {

const std::vector<std::string> SyncArguments = {"sync", "--direction", "in", "--protocol", "tcp",
                                                "--action", "allow", "--per-rule", "1"};

// The address file of the store's rules, every hundredth line (changed) put
// in place of its own by one no rule holds. Returns the rules a sync of it
// leaves at one address a rule: its distinct lines (a changed line may take
// the place of one that repeated another).
long WriteChangedAddressFile(const std::string& path, long lines)
{
    std::string content;
    std::unordered_set<std::string> distinct;
    for (long index = 0; index < lines; ++index) {
        const bool changed = index % 100 == 50;
        const std::string line = AddressLine(static_cast<std::size_t>(changed ? lines + index : index));
        distinct.insert(line);
        content += line + "\r\n";
    }
    WriteWholeFile(path, content);
    return static_cast<long>(distinct.size());
}

std::vector<Side> SyncSides(long rules)
{
    const std::string name = "sync-" + std::to_string(rules);
    const long unrelated = Plan().unrelatedRules;
    // As the tool's sync of the file makes it: a line that repeats another
    // makes no rule of its own, so the rules may be fewer than the lines.
    const SyncedTemplate made = MakeSyncedTemplate(name, rules, SyncArguments, unrelated);
    const std::string source = StorePath(made.folder);
    std::vector<Side> sides;
    for (const char* sideName : {"delete", "sync-unchanged", "sync-1pct", "list"}) {
        const std::string sideFolder = MakeFolder(name + "/" + sideName);
        Side side;
        side.name = sideName;
        long left = made.rules;  // the tool's rules after the run
        if (side.name == "delete") {
            side.launch = ToolCommandChild(sideFolder, sideName, {"delete"});
            left = 0;
        } else if (side.name == "list") {
            side.launch = ToolCommandChild(sideFolder, sideName, {"list"});
        } else {
            if (side.name == "sync-unchanged")
                PlaceAddressFile(static_cast<std::size_t>(rules), sideFolder + "/ip.txt");
            else
                left = WriteChangedAddressFile(sideFolder + "/ip.txt", rules);
            side.launch = ToolCommandChild(sideFolder, sideName, SyncArguments);
        }
        side.launch.stdoutPath = "/dev/null";  // as for the add and delete comparisons
        side.prepare = [source, sideFolder] { CopyStore(source, sideFolder); };
        side.check = [sideFolder, unrelated, left] { return CheckStore(sideFolder, unrelated + left, left); };
        sides.push_back(std::move(side));
    }
    return sides;
}

}  // namespace

void RegisterSyncBenchmarks()
{
    const BenchPlan& plan = Plan();
    for (long rules : plan.syncRuleCounts)
        RegisterComparison({"sync/" + std::to_string(rules), plan.RoundsFor(rules), rules <= 10'000, "sync-unchanged",
                            [rules] { return SyncSides(rules); }});
}

// A daily sync of a long list: 100,000 entries at 1,000 a rule (100 rules),
// the store as a first sync of the list left it, then
//
//   sync-first      the same sync on an empty store: every rule added
//   sync-unchanged  the same list again: nothing written
//   sync-10-lines   ten lines of the list changed (each put in place of its
//                   own by one no rule holds): the rules those touch written
//
// Beside the wall time, each run's rules written (its 已添加规则, 已更新规则
// and 已删除规则 lines) and the firewall calls it made (the stand-in's count,
// VEK_FIREWALL_CALL_COUNT_FILE, less SysAllocString) are kept, from the last
// round.

namespace {

constexpr long LongListEntries = 100'000, LongListPerRule = 1'000, LongListChanged = 10;

const std::vector<std::string> LongListArguments = {"sync", "--direction", "in", "--protocol", "tcp",
                                                    "--action", "block", "--per-rule", "1000"};

std::map<std::string, LongListFigures>& LongListResults()
{
    static std::map<std::string, LongListFigures> results;
    return results;
}

long CountLinesStarting(const std::string& text, const std::string& start)
{
    long count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

std::vector<Side> LongListSides()
{
    const std::string folder = MakeFolder("sync-list");
    // The store a first sync of the list leaves, made once by the tool.
    const std::string templateFolder = MakeFolder("sync-list/template");
    PlaceAddressFile(static_cast<std::size_t>(LongListEntries), templateFolder + "/ip.txt");
    const ChildRun made = RunChild(ToolCommandChild(templateFolder, "template", LongListArguments));
    if (made.exitCode != 0) throw std::runtime_error("the first sync of the template store failed");
    const long rules = LongListEntries / LongListPerRule;

    std::vector<Side> sides;
    for (const char* sideName : {"sync-first", "sync-unchanged", "sync-10-lines"}) {
        const std::string sideFolder = MakeFolder(std::string("sync-list/") + sideName);
        Side side;
        side.name = sideName;
        if (side.name == "sync-10-lines") {
            // Lines 5,000, 15,000, ...: one in each of ten rules.
            std::string content;
            for (long index = 0; index < LongListEntries; ++index) {
                const bool changed = index % (LongListEntries / LongListChanged) == 5'000;
                content += AddressLine(static_cast<std::size_t>(changed ? LongListEntries + index : index));
                content += "\r\n";
            }
            WriteWholeFile(sideFolder + "/ip.txt", content);
        } else {
            PlaceAddressFile(static_cast<std::size_t>(LongListEntries), sideFolder + "/ip.txt");
        }
        side.launch = ToolCommandChild(sideFolder, sideName, LongListArguments);
        const std::string out = sideFolder + "/out.txt", calls = sideFolder + "/calls.txt";
        side.launch.stdoutPath = out;
        side.launch.setEnv.emplace_back("VEK_FIREWALL_CALL_COUNT_FILE", calls);
        const bool first = side.name == "sync-first";
        side.prepare = [source = StorePath(templateFolder), sideFolder, first] {
            if (first) RemoveStore(sideFolder);
            else CopyStore(source, sideFolder);
        };
        const std::string name = sideName;
        side.check = [sideFolder, out, calls, name, rules]() -> std::string {
            const std::string text = ReadWholeFile(out);
            LongListFigures figures;
            figures.rulesWritten = CountLinesStarting(text, "已添加规则: ") + CountLinesStarting(text, "已更新规则: ") +
                                   CountLinesStarting(text, "已删除规则: ");
            const std::string counted = ReadWholeFile(calls);
            if (counted.compare(0, 6, "calls ") != 0) return "no call count in " + calls;
            // Calls of the firewall's objects and classes: the automation
            // strings (SysAllocString) are the program's own allocations.
            figures.calls = std::stol(counted.substr(6));
            const std::size_t strings = counted.find("\nSysAllocString ");
            if (strings != std::string::npos) figures.calls -= std::stol(counted.substr(strings + 17));
            LongListResults()[name] = figures;
            return CheckStore(sideFolder, rules, rules);
        };
        sides.push_back(std::move(side));
    }
    (void)folder;
    return sides;
}

}  // namespace

const std::map<std::string, LongListFigures>& LongListSyncFigures() { return LongListResults(); }

void RegisterLongListSyncBenchmark()
{
    RegisterComparison({"sync-list/100000", Plan().quick ? 3 : 9, false, "sync-10-lines", LongListSides});
}

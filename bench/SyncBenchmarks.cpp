// The sync and list commands end to end, against the delete walk over the
// same store: the built program, a fresh copy of one seeded store before each
// run, interleaved in each round. The store holds the tool's rules as an add
// of the address file made them (one address a rule) and other programs'
// rules among them.
//
//   delete          the menu-free delete: the reference, one walk and a
//                   Remove for each of the tool's rules
//   sync-unchanged  sync with the same file: one walk, nothing changed
//   sync-1pct       sync with 1% of the file's lines changed: those rules
//                   get their addresses set in place
//   list            the list command: one walk, every rule's properties read

#include <string>
#include <vector>

#include "AddressData.h"
#include "Benchmarks.h"
#include "Programs.h"
#include "Rounds.h"
#include "StoreFiles.h"
#include "Workspace.h"

namespace {

const std::vector<std::string> SyncArguments = {"sync", "--direction", "in", "--protocol", "tcp",
                                                "--action", "allow", "--per-rule", "1"};

// The address file of the store's rules, every hundredth line (changed) put
// in place of its own by one no rule holds.
void WriteChangedAddressFile(const std::string& path, long rules)
{
    std::string content;
    for (long index = 0; index < rules; ++index) {
        const bool changed = index % 100 == 50;
        content += AddressLine(static_cast<std::size_t>(changed ? rules + index : index));
        content += "\r\n";
    }
    WriteWholeFile(path, content);
}

std::vector<Side> SyncSides(long rules)
{
    const std::string name = "sync-" + std::to_string(rules);
    const long unrelated = Plan().unrelatedRules;
    const std::string source = MakeDeleteTemplate(MakeFolder(name), rules, unrelated);
    std::vector<Side> sides;
    for (const char* sideName : {"delete", "sync-unchanged", "sync-1pct", "list"}) {
        const std::string sideFolder = MakeFolder(name + "/" + sideName);
        Side side;
        side.name = sideName;
        long left = rules;  // the tool's rules after the run
        if (side.name == "delete") {
            side.launch = ToolCommandChild(sideFolder, sideName, {"delete"});
            left = 0;
        } else if (side.name == "list") {
            side.launch = ToolCommandChild(sideFolder, sideName, {"list"});
        } else {
            if (side.name == "sync-unchanged")
                PlaceAddressFile(static_cast<std::size_t>(rules), sideFolder + "/ip.txt");
            else
                WriteChangedAddressFile(sideFolder + "/ip.txt", rules);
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

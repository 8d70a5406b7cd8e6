// sync and list at 1, 1,000 and 10,000 addresses a rule, over address files
// of 10k, 100k and 1M entries, against the delete walk over the same store
// and the SQLite read floor. The store is made once by the tool's own sync of
// the file into an empty folder, then copied with other programs' rules
// spread among its rules (SpreadOthersAmong); a fresh copy before each run.
//
//   delete          the menu-free delete: the reference, one walk and a
//                   Remove for each of the tool's rules
//   sync-unchanged  sync with the same file and settings: nothing to change
//   list            the list command: one walk, every rule's properties read
//   idle            the tool leaving at the menu over a one-line ip.txt with
//                   no store: the process's own peak
//   sync-one        the same unchanged sync over a one-line ip.txt and the
//                   one rule it makes (among the same other programs' rules):
//                   what any sync costs, the store's library and connection
//                   and the firewall's objects, taken off sync's peak
//   sqlite-floor    vek-bench-sqlite-floor: every rule's columns read raw

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Programs.h"
#include "Rounds.h"
#include "SeededStores.h"
#include "StoreFiles.h"
#include "Workspace.h"

namespace {

// The line an unchanged sync ends with, as the tool writes it (code page
// 936, as this file's narrow literals are).
constexpr char NothingChanged[] = "同步完成：无变化。";

std::vector<std::string> SyncArguments(long perRule)
{
    return {"sync", "--direction", "in", "--protocol", "tcp", "--action", "allow", "--per-rule",
            std::to_string(perRule)};
}

std::map<std::string, GroupedSyncStore>& Stores()
{
    static std::map<std::string, GroupedSyncStore> stores;
    return stores;
}

std::string NameOf(long entries, long perRule)
{
    return "sync-grouped/" + std::to_string(entries) + "/" + std::to_string(perRule);
}

std::vector<Side> GroupedSides(long entries, long perRule)
{
    const std::string name = NameOf(entries, perRule);
    const long unrelated = Plan().unrelatedRules;
    const SyncedTemplate made = MakeSyncedTemplate(name, entries, SyncArguments(perRule), unrelated);
    const std::string source = StorePath(made.folder);
    GroupedSyncStore& store = Stores()[name];
    store.rules = made.rules;
    store.fileBytes = static_cast<double>(AddressFileOf(static_cast<std::size_t>(entries)).bytes);
    store.texts = ToolRuleTextBytes(made.folder);
    const long rules = store.rules;
    const SyncedTemplate one = MakeSyncedTemplate(name + "-one", 1, SyncArguments(perRule), unrelated);
    const std::string oneSource = StorePath(one.folder);

    std::vector<Side> sides;
    for (const char* sideName : {"delete", "sync-unchanged", "list", "idle", "sync-one", "sqlite-floor"}) {
        const std::string folder = MakeFolder(name + "/" + sideName);
        Side side;
        side.name = sideName;
        long left = rules;  // the tool's rules after the run
        if (side.name == "delete") {
            side.launch = ToolCommandChild(folder, sideName, {"delete"});
            side.launch.stdoutPath = "/dev/null";
            left = 0;
        } else if (side.name == "sync-unchanged" || side.name == "sync-one") {
            const bool alone = side.name == "sync-one";
            PlaceAddressFile(alone ? 1 : static_cast<std::size_t>(entries), folder + "/ip.txt");
            // Its output is a line: in the folder, to be checked.
            side.launch = ToolCommandChild(folder, sideName, SyncArguments(perRule));
            if (alone) left = one.rules;
        } else if (side.name == "list") {
            side.launch = ToolCommandChild(folder, sideName, {"list"});
            side.launch.stdoutPath = "/dev/null";
        } else if (side.name == "idle") {
            PlaceAddressFile(1, folder + "/ip.txt");
            side.launch = ToolChild(folder, sideName, "3\n");
            // No store: none is read, and none is made.
            side.check = [folder] {
                return std::filesystem::exists(StorePath(folder)) ? std::string("the idle run made a store")
                                                                  : std::string();
            };
            sides.push_back(std::move(side));
            continue;
        } else {
            side.launch = Command({VEK_SQLITE_FLOOR_PATH, StorePath(folder)}, folder + "/floor.out");
            side.launch.stderrPath = folder + "/floor.err";
        }
        side.prepare = [source = side.name == "sync-one" ? oneSource : source, folder] { CopyStore(source, folder); };
        side.check = [folder, unrelated, left, launch = side.launch, floor = side.name == "sqlite-floor",
                      sync = side.name == "sync-unchanged" || side.name == "sync-one"]() -> std::string {
            const std::string output = floor || sync ? OutputOf(launch) : std::string();
            if (floor && output.rfind("rules " + std::to_string(unrelated + left) + ",", 0) != 0)
                return "the floor read " + output;
            if (sync && output.find(NothingChanged) == std::string::npos) return "the sync changed: " + output;
            return CheckStore(folder, unrelated + left, left);
        };
        sides.push_back(std::move(side));
    }
    return sides;
}

}  // namespace

const std::map<std::string, GroupedSyncStore>& GroupedSyncStores() { return Stores(); }

void RegisterGroupedSyncBenchmarks()
{
    const BenchPlan& plan = Plan();
    for (long entries : plan.groupedSyncEntries)
        for (long perRule : plan.groupedSyncPerRule) {
            const long rules = (entries + perRule - 1) / perRule;
            const int rounds = rules >= plan.groupedSyncBigRules ? plan.groupedSyncBigRounds : plan.rounds;
            RegisterComparison({NameOf(entries, perRule), rounds, rules <= 10'000, "sync-unchanged",
                                [entries, perRule] { return GroupedSides(entries, perRule); }});
        }
}

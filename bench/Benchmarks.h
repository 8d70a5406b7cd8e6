#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AddressData.h"
#include "SeededStores.h"

// What a run of vek-bench measures, and how many rounds each comparison gets.
struct BenchPlan {
    bool quick = false;
    std::vector<long> fileLines;      // address file sizes, in lines
    std::vector<int> fileRounds;      // rounds of the cold-read comparison of each size
    long loadedLines = 0;             // the file read under the bench's own load
    int loadedRounds = 0;
    std::vector<long> utf16Lines;     // the same list saved as UTF-16 and as UTF-8
    int utf16Rounds = 0;
    long longLineBytes = 0;           // the one line of the long-line add
    int longLineRounds = 0;
    std::vector<long> groupSizes;     // entries per rule for the grouping loops
    long groupedEntries = 0;          // entries grouped into rules
    int warmRepetitions = 0;          // repetitions of each warm in-process loop
    std::vector<long> ruleCounts;     // rules added or deleted
    long unrelatedRules = 0;          // other programs' rules in the delete store
    long foreignRules = 0;            // other programs' rules around a delete of foreignOwnRules
    long foreignOwnRules = 0;
    long startupRules = 0;            // the tool's rules in the store of the start-up comparison
    long bigRules = 0;                // from this many rules on, a comparison gets bigRounds
    int rounds = 0;                   // rounds of each command comparison below bigRules
    int bigRounds = 0;
    long wideEntries = 0;             // the lines of the address file of the many-per-rule case
    long widePerRule = 0;             // its addresses per rule
    long preflightEntries = 0;        // the lines of the 1-a-rule add whose preflight is measured
    int wideRounds = 0;
    std::vector<long> syncRuleCounts; // the tool's rules in the store of the sync and list comparisons
    std::vector<long> groupedSyncEntries;  // address file sizes of the grouped sync and list comparisons
    std::vector<long> groupedSyncPerRule;  // their addresses a rule
    long groupedSyncBigRules = 0;     // from this many rules on, a grouped comparison gets groupedSyncBigRounds
    int groupedSyncBigRounds = 0;
    std::string wineBuild;            // the windows preset's build folder; empty: no Wine section
    std::vector<long> wineRuleCounts; // rules added or deleted by the .exe under Wine
    std::vector<int> wineRounds;      // rounds of each of those sizes
    long wineTwoRules = 0;            // rules each of two .exe adds at once make
    int wineTwoRounds = 0;
    std::vector<long> wineReplaceRules;  // rules the .exe replaces under Wine, against adding them
    int wineReplaceRounds = 0;

    int RoundsFor(long rules) const { return rules >= bigRules ? bigRounds : rounds; }
    int WineRoundsFor(long rules) const
    {
        for (std::size_t size = 0; size < wineRuleCounts.size(); ++size)
            if (wineRuleCounts[size] == rules) return wineRounds[size];
        return 0;
    }
};

// The full plan, or with quick a small one that checks the harness in a
// minute or two. bigRounds, when above 0, replaces the plan's own. wineBuild:
// as in the plan.
void ChoosePlan(bool quick, int bigRounds, const std::string& wineBuild);
const BenchPlan& Plan();

void RegisterFileBenchmarks();
void RegisterCommandBenchmarks();
void RegisterWineBenchmarks();
void RegisterSyncBenchmarks();
// A sync of a 100,000-entry list at 1,000 a rule: first, unchanged, ten lines
// changed ("sync-list/100000").
void RegisterLongListSyncBenchmark();
// What each side of that comparison wrote in its last run.
struct LongListFigures {
    long rulesWritten = 0;  // rules added, updated or removed
    long calls = 0;         // firewall calls made (the stand-in's count, automation strings not counted)
};
const std::map<std::string, LongListFigures>& LongListSyncFigures();

// The size of the file of a long-line comparison, once it has run.
std::uintmax_t& LongLineBytes(LongLine kind);
// The name of that comparison: "file/long-line/digits/100000000" for the
// Linux program ("wine/..." for the .exe under Wine).
std::string LongLineBenchmark(const std::string& program, LongLine kind);

// sync and list at several addresses a rule ("sync-grouped/ENTRIES/PERRULE"),
// against the delete walk and the SQLite read floor.
void RegisterGroupedSyncBenchmarks();
// What each of those stores holds, once its comparison has made it.
struct GroupedSyncStore {
    long rules = 0;        // the tool's
    double fileBytes = 0;  // ip.txt's size
    RuleTextBytes texts;   // the tool's rules' stored texts
};
const std::map<std::string, GroupedSyncStore>& GroupedSyncStores();

// "1k", "10k", "1M" and so on.
std::string CountText(long value);

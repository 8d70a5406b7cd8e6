#include "Benchmarks.h"

namespace {

BenchPlan& Chosen()
{
    static BenchPlan plan;
    return plan;
}

}  // namespace

void ChoosePlan(bool quick, int bigRounds, const std::string& wineBuild)
{
    BenchPlan plan;
    plan.quick = quick;
    plan.wineBuild = wineBuild;
    plan.unrelatedRules = 1'000;
    plan.widePerRule = 1'000;
    plan.foreignOwnRules = 1'000;
    if (quick) {
        plan.fileLines = {10'000, 100'000};
        plan.fileRounds = {21, 11};
        plan.loadedLines = 100'000;
        plan.loadedRounds = 5;
        plan.utf16Lines = {100'000};
        plan.utf16Rounds = 5;
        plan.longLineBytes = 10'000'000;
        plan.longLineRounds = 3;
        plan.groupSizes = {1, 1'000};
        plan.groupedEntries = 100'000;
        plan.warmRepetitions = 3;
        plan.ruleCounts = {1'000, 10'000};
        plan.bigRules = 10'000;
        plan.rounds = 5;
        plan.bigRounds = 3;
        plan.wideEntries = 100'000;
        plan.wideRounds = 3;
        plan.preflightEntries = 1'000;
        plan.syncRuleCounts = {1'000, 10'000};
        plan.groupedSyncEntries = {10'000};
        plan.groupedSyncPerRule = {1, 1'000};
        plan.groupedSyncBigRules = 10'000;
        plan.groupedSyncBigRounds = 3;
        plan.wineRuleCounts = {100};
        plan.wineRounds = {3};
        plan.foreignRules = 10'000;
        plan.startupRules = 10'000;
        plan.wineTwoRules = 50;
        plan.wineTwoRounds = 3;
        plan.wineReplaceRules = {100};
        plan.wineReplaceRounds = 3;
    } else {
        plan.fileLines = {10'000, 100'000, 1'000'000, 10'000'000};
        // A round is five runs of a few milliseconds, and the figures are
        // differences between them: against the jitter of starting a process
        // (a few tenths of a millisecond), the small files need many rounds.
        plan.fileRounds = {201, 81, 41, 15};
        plan.loadedLines = 10'000'000;
        plan.loadedRounds = 15;
        plan.utf16Lines = {1'000'000, 10'000'000};
        plan.utf16Rounds = 15;
        plan.longLineBytes = 100'000'000;
        plan.longLineRounds = 5;
        plan.groupSizes = {1, 10, 1'000, 10'000};
        plan.groupedEntries = 1'000'000;
        plan.warmRepetitions = 9;
        plan.ruleCounts = {1'000, 10'000, 100'000, 1'000'000};
        // A round at 1M rules is three runs of up to a minute each on a
        // disk: its 9 rounds are most of a full run (--big-rounds=3 for a
        // shorter one).
        plan.bigRules = 1'000'000;
        plan.rounds = 9;
        plan.bigRounds = 9;
        plan.wideEntries = 1'000'000;
        plan.wideRounds = 9;
        plan.preflightEntries = 10'000;
        // Under Wine a rule costs about a millisecond (a run at 10k rules,
        // about 10 s), most of it Wine's own.
        plan.syncRuleCounts = {10'000, 100'000};
        // A delete walk costs about 50 us a rule: at 1M rules a round is
        // over a minute, so that store gets 3 rounds.
        plan.groupedSyncEntries = {10'000, 100'000, 1'000'000};
        plan.groupedSyncPerRule = {1, 1'000, 10'000};
        plan.groupedSyncBigRules = 1'000'000;
        plan.groupedSyncBigRounds = 3;
        plan.wineRuleCounts = {1'000, 10'000};
        plan.wineRounds = {9, 9};
        plan.foreignRules = 100'000;
        plan.startupRules = 1'000'000;
        // Two adds at once in one prefix: each makes this many rules, so
        // that a round stays within minutes even where the two slow each
        // other down to a few rules a second.
        plan.wineTwoRules = 300;
        plan.wineTwoRounds = 9;
        // A replace is a Remove and an Add a rule: its cost must not grow
        // with the rules already in the key (it once grew with their square).
        plan.wineReplaceRules = {1'000, 4'000};
        plan.wineReplaceRounds = 9;
    }
    if (bigRounds > 0) plan.bigRounds = plan.groupedSyncBigRounds = bigRounds;
    Chosen() = plan;
}

const BenchPlan& Plan() { return Chosen(); }

std::string CountText(long value)
{
    if (value >= 1'000'000 && value % 1'000'000 == 0) return std::to_string(value / 1'000'000) + "M";
    if (value >= 1'000 && value % 1'000 == 0) return std::to_string(value / 1'000) + "k";
    return std::to_string(value);
}

std::string LongLineBenchmark(const std::string& program, LongLine kind)
{
    return program + "/long-line/" + LongLineName(kind) + "/" + std::to_string(Plan().longLineBytes);
}

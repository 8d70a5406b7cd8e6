// The peak memory of an unchanged sync, the run of a daily sync: over many
// rules of one address each, what a rule costs beyond its own text; over
// rules of 1,000 addresses, what an address costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PeakMemory.h"
#include "support/ToolRun.h"

namespace {

const std::vector<std::string> SyncOnePerRule = {"sync",     "--direction", "in",         "--protocol", "tcp",
                                                 "--action", "allow",       "--per-rule", "1"};

// The UTF-8 bytes of every text column of the rules.
long TextBytes(const std::vector<CaseRule>& rules)
{
    long bytes = 0;
    for (const CaseRule& rule : rules)
        for (const std::string* text : {&rule.name, &rule.description, &rule.grouping, &rule.localPorts,
                                        &rule.remoteAddresses, &rule.interfaceTypes, &rule.remotePorts,
                                        &rule.localAddresses, &rule.applicationName, &rule.serviceName})
            bytes += static_cast<long>(text->size());
    return bytes;
}

// A sync of list that makes its rules, then the same sync again, which finds
// nothing to change and is measured; beside it the same two runs over one
// address. What the first sync made, and the two measured peaks.
struct UnchangedSync {
    std::vector<CaseRule> rules;
    long peakKilobytes = 0;
    long onePeakKilobytes = 0;  // the sync over one address
};

UnchangedSync MeasureUnchangedSync(const std::string& list, const std::vector<std::string>& sync)
{
    ToolFolder control;
    control.WriteIpFile("10.1.0.0\n");
    ExpectCleanRun(control.Run("", {}, sync));
    const MeasuredRun one = control.RunMeasured("", sync);
    ExpectCleanRun(one.result);

    ToolFolder folder;
    folder.WriteIpFile(list);
    ExpectCleanRun(folder.Run("", {}, sync));
    UnchangedSync measured{folder.Rules(), 0, one.peakKilobytes};
    const MeasuredRun run = folder.RunMeasured("", sync);
    ExpectCleanRun(run.result);
    EXPECT_EQ(run.result.out, one.result.out);  // "同步完成：无变化。" and no change
    measured.peakKilobytes = run.peakKilobytes;
    return measured;
}

// An unchanged sync at 1,000 addresses a rule, the run of a daily sync of a
// long list: the wanted entries' forms are what the sync keeps. Each form
// cost 16 bytes of place, 16 of typed text (a view of the file, kept whether
// or not anything was written) and a table at most half full, and the forms'
// bytes were reserved at 24 a form and doubled when longer: the peak beyond
// one rule's was 5.8 times the file and the rules' text at 50,000 entries.
// Now a form is its bytes and 8 of place, typed texts are found in the file
// when written, and the table is three quarters full: 4.7 times. (First in
// the file: a child's peak starts from this test process's size.)
TEST(SyncMemory, AnUnchangedSyncOfLongRulesKeepsLittleBeyondTheirForms)
{
    const std::vector<std::string> syncLongRules = {"sync",     "--direction", "in",         "--protocol", "tcp",
                                                    "--action", "allow",       "--per-rule", "1000"};
    constexpr int Entries = 50000;
    std::string many;
    for (int i = 0; i < Entries; ++i)
        many += "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                std::to_string(i % 256) + "\n";

    const UnchangedSync run = MeasureUnchangedSync(many, syncLongRules);
    const std::vector<CaseRule>& rules = run.rules;
    ASSERT_EQ(rules.size(), static_cast<std::size_t>(Entries / 1000));

    const long own = static_cast<long>(many.size()) + TextBytes(rules);
    std::printf("[ sync ] %d entries at 1,000 a rule: file and rules' text %ld bytes, peak beyond one rule's %ld KiB\n",
                Entries, own, run.peakKilobytes - run.onePeakKilobytes);
    ExpectPeakBelow(run.peakKilobytes, run.onePeakKilobytes * 1024 + own * 52 / 10, "unchanged_sync_1000_per_rule");
}

// A sync first makes the rules, then, run again on the same list, finds
// nothing to change; its peak is measured beside the same two runs over one
// address. Each rule object the sync keeps for its writes held a copy of
// the whole stored rule, and the walk's snapshot another of its name: the
// peak grew by 14 times the file and the rules' text (1.8 KB a rule). Now
// an object holds its name only, and the stored properties are read from
// the walk's batch: 7.5 times.
TEST(SyncMemory, AnUnchangedSyncOfManyRulesCostsLittleBeyondTheirText)
{
    constexpr int Rules = 20000;
    std::string many;
    for (int i = 0; i < Rules; ++i)
        many += "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\n";

    const UnchangedSync run = MeasureUnchangedSync(many, SyncOnePerRule);
    const std::vector<CaseRule>& rules = run.rules;
    ASSERT_EQ(rules.size(), static_cast<std::size_t>(Rules));

    const long own = static_cast<long>(many.size()) + TextBytes(rules);
    std::printf("[ sync ] %d rules: file and rules' text %ld bytes, peak beyond one rule's %ld KiB\n", Rules, own,
                run.peakKilobytes - run.onePeakKilobytes);
    ExpectPeakBelow(run.peakKilobytes, run.onePeakKilobytes * 1024 + 10 * own, "unchanged_sync_one_per_rule");
}

}  // namespace

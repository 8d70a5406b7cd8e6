#include "firewall/DeleteToolRules.h"

#include <cstdint>

#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/ProbeRule.h"
#include "firewall/RuleTexts.h"
#include "platform/Interruption.h"

namespace {

// What one walk did so far.
struct WalkCounts {
    std::int64_t removed = 0;
    std::int64_t refused = 0;     // removals the firewall refused
    std::int64_t unreadable = 0;  // elements that are not rules, or whose names cannot be read
    bool interrupted = false;     // the user asked to stop before the walk was over
};

// One walk over the firewall's rules. Everything it obtains is released when
// it returns, before the closing line is written.
WalkCounts RemoveToolRules(INetFwPolicy2* policy, Reporter& report, const FirewallChanges& changes,
                           std::wstring_view set)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    changes.BeforeFirstChange(FirstChangeStep(rules.get(), nullptr, report));
    ToolRuleWalk walk(rules.get(), report);
    WalkCounts counts;
    try {
        counts.unreadable = walk.Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
            if (!InSet(TextOf(name.get()), set)) return;
            const FirewallChanges::Outcome outcome = changes.Remove(rules.get(), name.get(), rule.get());
            if (outcome == FirewallChanges::Outcome::Previewed) return;
            // A refusal has been reported with its code.
            if (outcome == FirewallChanges::Outcome::Refused) {
                ++counts.refused;
                return;
            }
            report.Removed(TextOf(name.get()));
            ++counts.removed;
        });
        // The walk stops before the next element once the user asks to stop.
        counts.interrupted = InterruptionRequested();
    } catch (...) {
        // The rules removed so far stay removed: say how many before the run
        // ends or the menu comes back (a preview removed none).
        if (!changes.Previewing()) report.RemovedCount(counts.removed);
        throw;
    }
    return counts;
}

}  // namespace

CommandStatus DeleteToolRules(INetFwPolicy2* policy, Reporter& report, const FirewallChanges& changes,
                              std::wstring_view set)
{
    const WalkCounts counts = RemoveToolRules(policy, report, changes, set);
    if (changes.Previewing()) {
        report.PreviewEnd();
        return counts.unreadable == 0 ? CommandStatus::Done : CommandStatus::ProblemReported;
    }
    report.RemovedCount(counts.removed);
    if (counts.interrupted) return CommandStatus::Interrupted;
    if (counts.refused == 0 && counts.unreadable == 0) {
        report.DeleteDone();
        return CommandStatus::Done;
    }
    report.DeleteFailed(counts.refused, counts.unreadable);
    return CommandStatus::ProblemReported;
}

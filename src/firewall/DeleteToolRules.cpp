#include "firewall/DeleteToolRules.h"

#include <cstdint>
#include <iostream>

#include "console/ShownText.h"
#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/ProbeRule.h"
#include "platform/Interruption.h"

namespace {

// What one walk did so far.
struct WalkCounts {
    std::int64_t removed = 0;
    std::int64_t refused = 0;     // removals the firewall refused
    std::int64_t unreadable = 0;  // elements that are not rules, or whose names cannot be read
    bool interrupted = false;     // the user asked to stop before the walk was over
};

void WriteRemovedCount(const WalkCounts& counts)
{
    std::cout << "本次删除了 " << counts.removed << " 条规则。" << std::endl;
}

// One walk over the firewall's rules. Everything it obtains is released when
// it returns, before the closing line is written.
WalkCounts RemoveToolRules(INetFwPolicy2* policy, const FirewallChanges& changes)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    changes.BeforeFirstChange(FirstChangeStep(rules.get(), nullptr));
    ToolRuleWalk walk(rules.get());
    WalkCounts counts;
    try {
        counts.unreadable = walk.Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
            const FirewallChanges::Outcome outcome = changes.Remove(rules.get(), name.get(), rule.get());
            if (outcome == FirewallChanges::Outcome::Previewed) return;
            const bool removed = outcome == FirewallChanges::Outcome::Made;
            std::wcout << (removed ? L"已删除规则: " : L"删除规则失败: ") << ShownText(TextOf(name.get())) << std::endl;
            ++(removed ? counts.removed : counts.refused);
        });
        // The walk stops before the next element once the user asks to stop.
        counts.interrupted = InterruptionRequested();
    } catch (...) {
        // The rules removed so far stay removed: say how many before the run
        // ends or the menu comes back (a preview removed none).
        if (!changes.Previewing()) WriteRemovedCount(counts);
        throw;
    }
    return counts;
}

}  // namespace

CommandStatus DeleteToolRules(INetFwPolicy2* policy, const FirewallChanges& changes)
{
    const WalkCounts counts = RemoveToolRules(policy, changes);
    if (changes.Previewing()) {
        FirewallChanges::WritePreviewEnd();
        return counts.unreadable == 0 ? CommandStatus::Done : CommandStatus::ProblemReported;
    }
    WriteRemovedCount(counts);
    if (counts.interrupted) return CommandStatus::Interrupted;
    if (counts.refused == 0 && counts.unreadable == 0) {
        std::cout << "防火墙规则删除成功。" << std::endl;
        return CommandStatus::Done;
    }
    std::cout << "防火墙规则删除失败，";
    if (counts.refused != 0) std::cout << "未能删除 " << counts.refused << " 条规则";
    if (counts.refused != 0 && counts.unreadable != 0) std::cout << "，";
    if (counts.unreadable != 0) std::cout << "未能读取 " << counts.unreadable << " 条规则的名称";
    std::cout << "。" << std::endl;
    return CommandStatus::ProblemReported;
}

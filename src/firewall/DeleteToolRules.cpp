#include "firewall/DeleteToolRules.h"

#include <cstdint>
#include <iostream>

#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleWalk.h"

namespace {

// One walk over the firewall's rules; returns how many removals failed.
// Everything it obtains is released when it returns, before the closing line
// is written.
std::int64_t RemoveToolRules(INetFwPolicy2* policy, const FirewallChanges& changes)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    std::int64_t failed = 0;
    ForEachToolRule(rules.get(), [&](ComPtr<INetFwRule>& rule, Bstr& name) {
        const FirewallChanges::Outcome outcome = changes.Remove(rules.get(), name.get(), rule.get());
        if (outcome == FirewallChanges::Outcome::Previewed) return;
        const bool removed = outcome == FirewallChanges::Outcome::Made;
        std::wcout << (removed ? L"已删除规则: " : L"删除规则失败: ") << ShownName(TextOf(name.get())) << std::endl;
        if (!removed) ++failed;
    });
    return failed;
}

}  // namespace

CommandStatus DeleteToolRules(INetFwPolicy2* policy, const FirewallChanges& changes)
{
    const std::int64_t failed = RemoveToolRules(policy, changes);
    if (changes.Previewing()) {
        FirewallChanges::WritePreviewEnd();
        return CommandStatus::Done;
    }
    if (failed == 0) {
        std::cout << "防火墙规则删除成功。" << std::endl;
        return CommandStatus::Done;
    }
    std::cout << "防火墙规则删除失败，未能删除 " << failed << " 条规则。" << std::endl;
    return CommandStatus::ProblemReported;
}

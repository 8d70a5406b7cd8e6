#include "firewall/FirewallChanges.h"

#include <string>

#include "firewall/FirewallException.h"
#include "firewall/RuleState.h"
#include "firewall/RuleWalk.h"

namespace {

std::wstring SummaryOf(const NewRule& rule)
{
    return RuleSummary(rule.direction, rule.action, rule.protocol, rule.protocol == AnyProtocol ? L"*" : rule.localPorts,
                       TextOf(rule.remoteAddresses));
}

}  // namespace

FirewallChanges::Outcome FirewallChanges::Removal(INetFwRules* rules, BSTR name) const
{
    const HRESULT result = rules->Remove(name);
    if (SUCCEEDED(result)) return Outcome::Made;
    report_.RemoveRefused(TextOf(name), result);
    return Outcome::Refused;
}

FirewallChanges::Outcome FirewallChanges::Add(INetFwRules* rules, INetFwRule* rule, const NewRule& properties) const
{
    FirstChange();
    if (preview_) {
        report_.Preview(L"将添加规则: ", properties.name, SummaryOf(properties));
        return Outcome::Previewed;
    }
    ThrowIfFailed(rules->Add(rule), "Add");
    return Outcome::Made;
}

FirewallChanges::Outcome FirewallChanges::Remove(INetFwRules* rules, BSTR name, INetFwRule* rule) const
{
    FirstChange();
    if (preview_) {
        const RuleState state = ReadRuleState(rule);
        report_.Preview(L"将删除规则: ", TextOf(name),
                     RuleSummary(state.direction, state.action, state.protocol, state.localPorts,
                                 state.remoteAddresses));
        return Outcome::Previewed;
    }
    return Removal(rules, name);
}

FirewallChanges::Outcome FirewallChanges::SetInPlace(INetFwRule* live, const RuleProperties& now,
                                                     const RuleProperties& wanted, const NewRule& typed,
                                                     RulePropertySet differing, bool& changed) const
{
    FirstChange();
    if (preview_) {
        report_.Preview(L"将更新规则: ", typed.name, SummaryOf(typed));
        return Outcome::Previewed;
    }
    SetDifferingProperties(live, now, wanted, typed, differing, changed);
    return Outcome::Made;
}

void FirewallChanges::FirstChange() const
{
    if (!first_) return;
    // Taken out first: the step runs once, even when it throws.
    const std::function<void(bool)> step = std::move(first_);
    first_ = nullptr;
    step(preview_);
}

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

void FirewallChanges::Changed(Reporter::RuleChange::Kind kind, const NewRule& properties,
                              std::wstring_view previous) const
{
    Reporter::RuleChange change;
    change.kind = kind;
    change.preview = preview_;
    change.name = properties.name;
    change.direction = properties.direction;
    change.action = properties.action;
    change.protocol = properties.protocol;
    change.localPorts = properties.protocol == AnyProtocol ? L"*" : properties.localPorts;
    change.remoteAddresses =
        properties.formedAddresses.empty() ? TextOf(properties.remoteAddresses) : properties.formedAddresses;
    change.previousAddresses = previous;
    report_.RuleChanged(change);
}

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
        Changed(Reporter::RuleChange::Kind::Added, properties);
        return Outcome::Previewed;
    }
    ThrowIfFailed(rules->Add(rule), "Add");
    Changed(Reporter::RuleChange::Kind::Added, properties);
    return Outcome::Made;
}

FirewallChanges::Outcome FirewallChanges::Remove(INetFwRules* rules, BSTR name, INetFwRule* rule) const
{
    FirstChange();
    Reporter::RuleChange change;
    change.kind = Reporter::RuleChange::Kind::Removed;
    change.preview = preview_;
    change.name = TextOf(name);
    change.settingsKnown = preview_ || report_.WantsRuleDetails();
    RuleState state;
    if (change.settingsKnown) {
        state = ReadRuleState(rule);
        change.direction = state.direction;
        change.action = state.action;
        change.protocol = state.protocol;
        change.localPorts = state.localPorts;
        change.remoteAddresses = state.remoteAddresses;
    }
    if (preview_) {
        report_.Preview(L"将删除规则: ", TextOf(name),
                     RuleSummary(state.direction, state.action, state.protocol, state.localPorts,
                                 state.remoteAddresses));
        report_.RuleChanged(change);
        return Outcome::Previewed;
    }
    const Outcome outcome = Removal(rules, name);
    if (outcome == Outcome::Made) report_.RuleChanged(change);
    return outcome;
}

FirewallChanges::Outcome FirewallChanges::SetInPlace(INetFwRule* live, const RuleProperties& now,
                                                     const RuleProperties& wanted, const NewRule& typed,
                                                     RulePropertySet differing, bool& changed) const
{
    FirstChange();
    if (preview_) {
        report_.Preview(L"将更新规则: ", typed.name, SummaryOf(typed));
        Changed(Reporter::RuleChange::Kind::Updated, typed, now.remoteAddresses);
        return Outcome::Previewed;
    }
    SetDifferingProperties(live, now, wanted, typed, differing, changed);
    Changed(Reporter::RuleChange::Kind::Updated, typed, now.remoteAddresses);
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

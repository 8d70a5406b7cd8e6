#include "firewall/FirewallChanges.h"

#include <iostream>
#include <string>

#include "firewall/FirewallException.h"
#include "firewall/RuleState.h"
#include "console/ShownText.h"
#include "firewall/RuleWalk.h"

namespace {

void WritePreview(const wchar_t* what, std::wstring_view name, const std::wstring& summary)
{
    std::wcout << what << ShownText(name) << std::endl << L"  " << summary << std::endl;
}

std::wstring SummaryOf(const NewRule& rule)
{
    return RuleSummary(rule.direction, rule.action, rule.protocol, rule.protocol == AnyProtocol ? L"*" : rule.localPorts,
                       TextOf(rule.remoteAddresses));
}

}  // namespace

FirewallChanges::Outcome FirewallChanges::Add(INetFwRules* rules, INetFwRule* rule, const NewRule& properties) const
{
    FirstChange();
    if (preview_) {
        WritePreview(L"将添加规则: ", properties.name, SummaryOf(properties));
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
        WritePreview(L"将删除规则: ", TextOf(name),
                     RuleSummary(state.direction, state.action, state.protocol, state.localPorts,
                                 state.remoteAddresses));
        return Outcome::Previewed;
    }
    return SUCCEEDED(rules->Remove(name)) ? Outcome::Made : Outcome::Refused;
}

FirewallChanges::Outcome FirewallChanges::Update(const NewRule& properties,
                                                 const std::function<void()>& setters) const
{
    FirstChange();
    if (preview_) {
        WritePreview(L"将更新规则: ", properties.name, SummaryOf(properties));
        return Outcome::Previewed;
    }
    setters();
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

void FirewallChanges::WritePreviewEnd() { std::cout << "预演结束：未做任何更改。" << std::endl; }

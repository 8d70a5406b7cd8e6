#include "firewall/ListToolRules.h"

#include <cstdint>

#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleState.h"
#include "firewall/RuleTexts.h"
#include "firewall/RuleWalk.h"
#include "platform/Interruption.h"

CommandStatus ListToolRules(INetFwPolicy2* policy, Reporter& report, std::wstring_view set)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    std::int64_t count = 0;
    const std::int64_t unreadable = ToolRuleWalk(rules.get(), report).Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
        if (!InSet(TextOf(name.get()), set)) return;
        const RuleState state = ReadRuleState(rule.get());
        report.Listed(TextOf(name.get()), RuleSummary(state.direction, state.action, state.protocol,
                                                      state.localPorts, state.remoteAddresses));
        ++count;
    });
    // A walk ended by a request to stop listed part of the rules only.
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    report.ListedCount(count);
    return unreadable == 0 ? CommandStatus::Done : CommandStatus::ProblemReported;
}

#include "firewall/ListToolRules.h"

#include <cstdint>
#include <string_view>

#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleState.h"
#include "firewall/RuleTexts.h"
#include "firewall/RuleWalk.h"
#include "platform/Interruption.h"

CommandStatus ListToolRules(INetFwPolicy2* policy, Reporter& report, bool addresses, std::wstring_view set)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    std::int64_t count = 0;
    const std::int64_t unreadable = ToolRuleWalk(rules.get(), report).Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
        if (!InSet(TextOf(name.get()), set)) return;
        Bstr remoteAddresses;
        const RuleState state = ReadRuleState(rule.get(), &remoteAddresses);
        const std::wstring_view held = TextOf(remoteAddresses.get());
        report.Listed(TextOf(name.get()),
                      RuleSummary(state.direction, state.action, state.protocol, state.localPorts, held));
        Reporter::ListedRuleState listed;
        listed.name = TextOf(name.get());
        listed.description = state.description;
        listed.grouping = state.grouping;
        listed.localPorts = state.localPorts;
        listed.remoteAddresses = held;
        listed.direction = state.direction;
        listed.action = state.action;
        listed.protocol = state.protocol;
        listed.enabled = state.enabled;
        report.ListedRule(listed);
        if (addresses) {
            const std::wstring_view text = held;
            for (std::size_t start = 0;;) {
                const std::size_t comma = text.find(L',', start);
                report.ListedAddress(text.substr(start, comma == std::wstring_view::npos ? comma : comma - start));
                if (comma == std::wstring_view::npos) break;
                start = comma + 1;
            }
        }
        ++count;
    });
    // A walk ended by a request to stop listed part of the rules only.
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    report.ListedCount(count);
    return unreadable == 0 ? CommandStatus::Done : CommandStatus::ProblemReported;
}

#include "firewall/ListToolRules.h"

#include <cstdint>
#include <iostream>

#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleState.h"
#include "console/ShownText.h"
#include "firewall/RuleWalk.h"
#include "platform/Interruption.h"

CommandStatus ListToolRules(INetFwPolicy2* policy)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    std::int64_t count = 0;
    const std::int64_t unreadable = ToolRuleWalk(rules.get()).Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
        const RuleState state = ReadRuleState(rule.get());
        std::wcout << ShownText(TextOf(name.get())) << L": "
                   << RuleSummary(state.direction, state.action, state.protocol, state.localPorts,
                                  state.remoteAddresses)
                   << std::endl;
        ++count;
    });
    // A walk ended by a request to stop listed part of the rules only.
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    std::cout << "共 " << count << " 条规则。" << std::endl;
    return unreadable == 0 ? CommandStatus::Done : CommandStatus::ProblemReported;
}

#include "firewall/ListToolRules.h"

#include <cstdint>
#include <iostream>

#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleState.h"
#include "firewall/RuleWalk.h"

CommandStatus ListToolRules(INetFwPolicy2* policy)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    std::int64_t count = 0;
    ForEachToolRule(rules.get(), [&](ComPtr<INetFwRule>& rule, Bstr& name) {
        const RuleState state = ReadRuleState(rule.get());
        std::wcout << ShownName(TextOf(name.get())) << L": "
                   << RuleSummary(state.direction, state.action, state.protocol, state.localPorts,
                                  state.remoteAddresses)
                   << std::endl;
        ++count;
    });
    std::cout << "共 " << count << " 条规则。" << std::endl;
    return CommandStatus::Done;
}

#include "firewall/LocalPolicy.h"

#include <iostream>

#include "firewall/FirewallException.h"

bool LocalRulesTakeEffect(INetFwPolicy2* policy)
{
    NET_FW_MODIFY_STATE state = NET_FW_MODIFY_STATE_OK;
    // The answer only warns: the command does its work without it. So a
    // failed read (Wine's own firewall objects do not implement it) is said
    // as a failed call is, and the command goes on.
    if (const HRESULT read = policy->get_LocalPolicyModifyState(&state); FAILED(read)) {
        WriteCodeLine({"get_LocalPolicyModifyState失败: "}, read);
        return false;
    }
    switch (state) {
    case NET_FW_MODIFY_STATE_OK: return true;
    case NET_FW_MODIFY_STATE_GP_OVERRIDE:
        std::cout << "组策略不应用本地防火墙规则，本工具所做的更改不会生效。" << std::endl;
        return false;
    case NET_FW_MODIFY_STATE_INBOUND_BLOCKED:
        // Blocking every inbound connection (by a policy or in the local
        // settings) leaves outbound rules and block rules in force.
        std::cout << "防火墙设置为阻止所有入站连接，本工具添加的入站允许规则不会生效。" << std::endl;
        return false;
    default:
        std::cout << "防火墙的本地规则修改状态为 " << static_cast<long>(state) << "，本工具所做的更改可能不会生效。"
                  << std::endl;
        return false;
    }
}

CommandStatus ChangingCommand(INetFwPolicy2* policy, const std::function<CommandStatus()>& command)
{
    const bool takeEffect = LocalRulesTakeEffect(policy);
    const CommandStatus status = command();
    return status == CommandStatus::Done && !takeEffect ? CommandStatus::ProblemReported : status;
}

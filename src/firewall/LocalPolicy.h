#pragma once
#include <functional>

#include "firewall/CommandStatus.h"
#include "platform/Com.h"

// Whether the rules this tool changes take effect, as the policy says
// (get_LocalPolicyModifyState). When they do not, one line says why:
//   - Group Policy does not apply local rules (NET_FW_MODIFY_STATE_GP_OVERRIDE):
//     "组策略不应用本地防火墙规则，本工具所做的更改不会生效。"
//   - inbound connections are all blocked (NET_FW_MODIFY_STATE_INBOUND_BLOCKED):
//     "防火墙设置为阻止所有入站连接，本工具添加的入站允许规则不会生效。"
//   - any other state: "防火墙的本地规则修改状态为 <n>，本工具所做的更改可能不会生效。"
// and it returns false. A failed read writes the failed call's line
// ("get_LocalPolicyModifyState失败: <code> (<hex>)") and returns false; it
// throws nothing, as the command does its work without the answer.
bool LocalRulesTakeEffect(INetFwPolicy2* policy);

// Runs a command that changes the firewall (add, sync, delete; their
// previews too, which say what the command would do) after
// LocalRulesTakeEffect: the command goes on when they do not, and then a
// command that reported no problem of its own returns ProblemReported.
CommandStatus ChangingCommand(INetFwPolicy2* policy, const std::function<CommandStatus()>& command);

#pragma once
#include "firewall/CommandStatus.h"
#include "firewall/FirewallChanges.h"
#include "firewall/RuleWalk.h"
#include "platform/Com.h"

// Menu choice 2: removes every rule whose name begins with the rule prefix,
// writing "已删除规则: <name>" or "删除规则失败: <name>" for each on the wide
// stream, each control character of the name shown as '?'; the rule is
// removed by its real name. An element that is not a rule, or whose name
// cannot be read, gives "读取规则名称失败: <code> (<hex>)" and the walk goes on.
// Then "本次删除了 N 条规则。" and "防火墙规则删除成功。", or, when k removals
// failed or m names could not be read, "防火墙规则删除失败，未能删除 k 条规则，
// 未能读取 m 条规则的名称。" (each part only when its count is not 0) and
// ProblemReported. The policy is borrowed. A failure to get the rules, their
// enumeration object or its enumerator is reported and thrown as
// FirewallException; so is a failed Next, after the "本次删除了" line. The
// removals go through changes: a preview writes what it would remove, then
// "预演结束：未做任何更改。" in place of the closing lines.
CommandStatus DeleteToolRules(INetFwPolicy2* policy, const FirewallChanges& changes = FirewallChanges());

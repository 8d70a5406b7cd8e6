#pragma once
#include <string_view>

#include "firewall/CommandStatus.h"
#include "firewall/FirewallChanges.h"
#include "firewall/RuleWalk.h"
#include "platform/Com.h"

// Menu choice 2: removes every rule whose name begins with the rule prefix,
// writing "已删除规则: <name>" or "删除规则失败: <name>" for each on the wide
// stream, each control character of the name (U+0000-U+001F, U+007F-U+009F)
// shown as '?'; the rule is removed by its real name. Then
// "防火墙规则删除成功。", or, when k > 0 removals failed,
// "防火墙规则删除失败，未能删除 k 条规则。" and ProblemReported. The policy is
// borrowed. A failure to get the rules, their enumeration object, its
// enumerator or the next element is reported and thrown as FirewallException;
// an element that is not a readable rule is skipped. The removals go through
// changes: a preview writes what it would remove, then
// "预演结束：未做任何更改。".
CommandStatus DeleteToolRules(INetFwPolicy2* policy, const FirewallChanges& changes = FirewallChanges());

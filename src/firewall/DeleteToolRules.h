#pragma once
#include <string_view>

#include "platform/Com.h"

// Menu choice 2: removes every rule whose name begins with the rule prefix,
// writing "已删除规则: <name>" or "删除规则失败: <name>" for each on the wide
// stream, then "防火墙规则删除成功。". The policy is borrowed. A failure to get
// the rules, their enumeration object or its enumerator is reported and thrown
// as FirewallException; an element that is not a readable rule is skipped.
void DeleteToolRules(INetFwPolicy2* policy);

// True when name begins with the 18 code units of the rule prefix, compared
// by value (so case counts); a shorter name never matches.
bool HasRulePrefix(std::wstring_view name);

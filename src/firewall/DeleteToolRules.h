#pragma once
#include "firewall/CommandStatus.h"
#include "firewall/FirewallChanges.h"
#include "firewall/Reporter.h"
#include "firewall/RuleWalk.h"
#include "platform/Com.h"

// The delete command (the menu's choice 2): removes every rule whose name
// begins with the rule prefix, by its real name, and reports each removal or
// refusal; an element that is not a rule, or whose name cannot be read, is
// reported and the walk goes on. Then the count and the closing line, or the
// failure line with what could not be removed or read (ProblemReported);
// docs/messages.md gives the lines. The policy is borrowed. A failure to get
// the rules, their enumeration object or its enumerator is reported and
// thrown as FirewallException; so is a failed Next, after the count line.
// The removals go through changes: a preview writes what it would remove,
// then its end line in place of the closing lines.
// With set, only the rules of that set (RuleTexts.h: InSet) are removed.
CommandStatus DeleteToolRules(INetFwPolicy2* policy, Reporter& report, const FirewallChanges& changes,
                              std::wstring_view set = {});

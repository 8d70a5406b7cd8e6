#pragma once
#include "firewall/Reporter.h"
#include "platform/Com.h"

// Whether the rules this tool changes take effect, as the policy says
// (get_LocalPolicyModifyState). When they do not, it reports why (Group
// Policy does not apply local rules; inbound connections are all blocked; any
// other state by its number: docs/messages.md) and returns false. A failed
// read is reported as a failed call and returns false; it throws nothing, as
// the command does its work without the answer. Each is a problem of the run
// (exit status 1), the command going on. Every command that changes the
// firewall (add, sync, delete; their previews too) asks it first
// (frontend/Commands.h).
bool LocalRulesTakeEffect(INetFwPolicy2* policy, Reporter& report);

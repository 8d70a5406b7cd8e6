#pragma once
#include "firewall/CommandStatus.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

// The list command: one line for each rule whose name carries the prefix, in
// the firewall's order, "<name>: <what it holds>" (see RuleSummary), then
// the count line. It changes nothing. An element whose name cannot be read is
// reported as the delete command reports it (ProblemReported). A failed call
// is reported and thrown as FirewallException.
// With set, only the rules of that set (RuleTexts.h: InSet) are listed.
CommandStatus ListToolRules(INetFwPolicy2* policy, Reporter& report, std::wstring_view set = {});

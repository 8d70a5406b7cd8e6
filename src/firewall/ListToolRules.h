#pragma once
#include "firewall/CommandStatus.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

// The list command: one line for each rule whose name carries the prefix, in
// the firewall's order, "<name>: <what it holds>" (see RuleSummary), then
// the count line; with addresses, each rule's remote addresses under its
// line, one a line, indented by two spaces, as the firewall gives them back
// ("*" for every address). It changes nothing. An element whose name cannot be read is
// reported as the delete command reports it (ProblemReported). A failed call
// is reported and thrown as FirewallException.
// With set, only the rules of that set (RuleTexts.h: InSet) are listed.
CommandStatus ListToolRules(INetFwPolicy2* policy, Reporter& report, bool addresses = false,
                            std::wstring_view set = {});

#pragma once
#include "firewall/AddToolRules.h"
#include "firewall/Reporter.h"

// The menu's questions for an add, one answer a question read from the
// console into settings, each question after a blank line. False at the first
// answer that is not accepted (reported as invalid input), and false without
// a line when a request to stop ended the read (platform/Interruption.h).
bool AskSettings(RuleSettings& settings, Reporter& report);

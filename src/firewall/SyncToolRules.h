#pragma once
#include <filesystem>

#include "addresses/IpFile.h"
#include "firewall/AddToolRules.h"
#include "firewall/CommandStatus.h"
#include "firewall/FirewallChanges.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

// The sync command: brings the rules whose name carries the prefix to exactly
// what AddRules would make of addresses with settings, named from
// Vek.Firewall.Rules1 on, changing only what differs. A rule of a wanted name
// that holds what is wanted stays; one that differs in any property the tool
// sets or relies on (RuleDifferences.h: the settings, the addresses, and the
// defaults add leaves, such as every profile) gets each differing one set in
// place on the live rule, never removed and added again; a missing one is
// added; every other rule with the prefix (a second rule of one name
// included) is removed. Rules without the prefix stay.
//
// Texts are compared in the firewall's own form, read back from the
// preflight's scratch rule before any change; a text the firewall refuses
// ends the command with nothing changed, as for the add command. A refused
// removal is reported and the command goes on (ProblemReported at its end).
// An element whose name cannot be read may be one of the tool's rules: met
// in the first walk, it ends the command before any change; met only in the
// second, a wanted rule the first walk saw but the second did not meet is
// not added. Each change and the closing line go to report (their lines and
// order: docs/messages.md); changes may be a preview. A failed call is
// reported and thrown as FirewallException.
CommandStatus SyncToolRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                            const RuleSettings& settings, Reporter& report, const FirewallChanges& changes);

#pragma once
#include <filesystem>

#include "addresses/IpFile.h"
#include "firewall/AddToolRules.h"
#include "firewall/CommandStatus.h"
#include "firewall/FirewallChanges.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

// The sync command: keeps the tool's rules (Vek.Firewall.Rules<n>, or
// Vek.Firewall.Rules.NAME.<n> for settings.set) holding exactly the wanted
// entries of addresses with settings, writing only the rules a change
// touches. One walk reads every rule of that exact form (other rules with the
// prefix are counted, "另有 m 条同前缀的规则不属于本列表，未做更改。", and left
// alone); PlanSync (SyncPlan.h) says what to write and in which order, so that
// every entry goes in before any comes out; each rule written has every
// differing property set in place on the live rule (RuleDifferences.h), and
// is followed by what changes in it (its addresses gained and lost, each
// setting set back).
//
// Texts are compared in the firewall's own form, read back from the
// preflight's scratch rule before any change; a text the firewall refuses
// ends the command with nothing changed, as for the add command. A refused
// removal is reported and the command goes on (ProblemReported at its end).
// An element whose name cannot be read may be one of the tool's rules: it
// ends the command before any change. A failed call (reported and thrown as
// FirewallException) or a request to stop (Interrupted) ends it part way
// with "同步失败：新增 a 条，更新 u 条，删除 d 条规则。" first; every address
// wanted before and after is still in a rule then, and the next sync finishes
// the job. Each line goes to report (docs/messages.md); changes may be a
// preview.
CommandStatus SyncToolRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                            const RuleSettings& settings, Reporter& report, const FirewallChanges& changes);

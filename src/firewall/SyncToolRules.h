#pragma once
#include <filesystem>

#include "addresses/IpFile.h"
#include "firewall/AddToolRules.h"
#include "firewall/CommandStatus.h"
#include "firewall/FirewallChanges.h"
#include "platform/Com.h"

// The sync command: brings the rules whose name carries the prefix to exactly
// what AddRules would make of addresses with settings, named from
// Vek.Firewall.Rules1 on. A rule of a wanted name that holds what is wanted
// is left alone; one that differs in any property the tool sets or relies on
// (RuleDifferences.h: the settings, the addresses, and the defaults add
// leaves, such as every profile) gets each differing one set in place on the
// live rule, never removed and added again ("已更新规则: <name>"); a missing
// one is added ("已添加规则:
// <name>"); every other rule with the prefix, a second rule of one name
// included, is removed ("已删除规则: <name>"; the rules of a name held twice are
// all removed and the name added again). Rules without the prefix stay. The
// lines come in the firewall's order of the rules, then those of the rules
// added. Two walks go over the rules, the first only reading names (it
// counts them), so that nothing but the groups' texts is held for the run.
//
// Addresses and ports are compared in the firewall's own form: each wanted
// text is set on the preflight's scratch rule, never added, and read back,
// before any change; a text the firewall refuses there ends the command with
// nothing changed, as for the add command (refused lines named by file). Last "同步完成：新增 a 条，更新 u 条，删除 d 条规则。", or
// "同步完成：无变化。". A refused removal writes "删除规则失败: <name>" and
// the command goes on; it then ends with "同步失败：
// 新增 a 条，更新 u 条，删除 d 条规则，未能删除 k 条规则。" (ProblemReported). An
// element whose name cannot be read (reported as the delete command reports
// it) may be one of the tool's rules: found by the first walk, it ends the
// command before any change ("同步失败：未能读取 m 条规则的名称，未做任何更改。");
// found only by the second, it is counted in the closing line
// ("，未能读取 m 条规则的名称"), and a wanted rule seen by the first walk but
// not met by the second is not added. Changes go through changes: a
// preview writes what it would do, then "预演结束：未做任何更改。". A failed
// call is reported and thrown as FirewallException.
CommandStatus SyncToolRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                            const RuleSettings& settings, const FirewallChanges& changes);

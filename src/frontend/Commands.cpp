#include "frontend/Commands.h"

#include <array>

#include "firewall/ChangeLockStep.h"
#include "firewall/DeleteToolRules.h"
#include "firewall/ListToolRules.h"
#include "firewall/LocalPolicy.h"
#include "firewall/SyncToolRules.h"

namespace {

constexpr OptionSet RuleFileOptions =
    RuleOptions | OptionBit(File) | OptionBit(Set) | OptionBit(WhatIf) | OptionBit(AllowAny) | OptionBit(Json);
constexpr OptionSet RequiredRuleOptions =
    OptionBit(Direction) | OptionBit(Protocol) | OptionBit(Action) | OptionBit(PerRule);

const std::array<Command, 4> CommandRows = {{
    {L"add", RuleFileOptions, RequiredRuleOptions, true,
     [](const CommandRun& run) {
         return AddRules(run.policy, *run.addresses, run.request.file, run.request.settings, run.ruleCounter,
                         run.report, run.changes);
     },
     "add    --direction in|out|both --protocol tcp|udp|any --action allow|block\n"
     "                      [--ports all|端口] --per-rule N [--file 路径] [--set 名称] [--what-if]\n"
     "                      [--allow-any] [--json]",
     "add       按地址文件添加规则, 与交互式的\"添加规则\"相同"},
    {L"sync", RuleFileOptions, RequiredRuleOptions, true,
     [](const CommandRun& run) {
         return SyncToolRules(run.policy, *run.addresses, run.request.file, run.request.settings, run.report,
                              run.changes);
     },
     "sync   (选项与 add 相同)",
     "sync      使本工具的规则与地址文件一致: 只添加、更新、删除有差别的规则;\n"
     "            再次运行时没有变化"},
    {L"delete", OptionBit(Set) | OptionBit(WhatIf) | OptionBit(Json), 0, true,
     [](const CommandRun& run) {
         return DeleteToolRules(run.policy, run.report, run.changes, run.request.settings.set);
     },
     "delete [--set 名称] [--what-if] [--json]",
     "delete    删除所有名称以 Vek.Firewall.Rules 开头的规则 (带 --set 时只删除该规则集的规则)",
     LockedChanges::RemovalsOnly},
    {L"list", OptionBit(Set) | OptionBit(Addresses) | OptionBit(Json), 0, false,
     [](const CommandRun& run) {
         return ListToolRules(run.policy, run.report, run.request.listAddresses, run.request.settings.set);
     },
     "list   [--set 名称] [--addresses] [--json]",
     "list      列出名称以 Vek.Firewall.Rules 开头的规则 (带 --set 时只列出该规则集的), 不做任何更改"},
}};

}  // namespace

std::span<const Command> Commands() { return CommandRows; }

const Command* FindCommand(std::wstring_view name)
{
    for (const Command& command : CommandRows)
        if (command.name == name) return &command;
    return nullptr;
}

CommandRequest RequestFor(std::wstring_view name)
{
    CommandRequest request;
    request.kind = CommandKind::Run;
    request.command = FindCommand(name);
    return request;
}

bool PrepareCommand(INetFwPolicy2* policy, const CommandRequest& request, std::optional<AddressList>& addresses,
                    Reporter& report)
{
    if (request.command->changesFirewall) LocalRulesTakeEffect(policy, report);
    if (!Has(request.command->takes, File)) return true;
    std::string lines;
    addresses.emplace(ReadIpFile(request.file, &lines, request.keptText));
    report.FileLines(lines);
    return UsableAddresses(*addresses, request.file, report);
}

CommandStatus RunCommand(INetFwPolicy2* policy, const CommandRequest& request, const AddressList* addresses,
                         std::int32_t& ruleCounter, Reporter& report)
{
    const FirewallChanges changes(report, request.whatIf);
    const auto run = [&] { return request.command->run({policy, request, addresses, ruleCounter, report, changes}); };
    // A command that changes the firewall holds the change lock from before
    // it reads the rules (for the menu's add, once its questions are
    // answered); a preview and a list change nothing and take none.
    if (!request.command->changesFirewall || request.whatIf) return run();
    return WithChangeLock(run, report, request.command->locks);
}

CommandStatus PrepareAndRunCommand(INetFwPolicy2* policy, const CommandRequest& request, std::int32_t& ruleCounter,
                                   Reporter& report)
{
    std::optional<AddressList> addresses;
    if (!PrepareCommand(policy, request, addresses, report)) return CommandStatus::ProblemReported;
    return RunCommand(policy, request, addresses ? &*addresses : nullptr, ruleCounter, report);
}

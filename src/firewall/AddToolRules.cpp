#include "firewall/AddToolRules.h"

#include <initializer_list>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "addresses/IpFile.h"
#include "addresses/IpFileName.h"
#include "firewall/AddFirewallRule.h"
#include "firewall/ChangeLockStep.h"
#include "firewall/FirewallChanges.h"
#include "firewall/RemoteAddresses.h"
#include "firewall/RuleTexts.h"
#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/Preflight.h"
#include "firewall/ProbeRule.h"
#include "console/ConsoleInput.h"
#include "platform/AnsiText.h"
#include "platform/Interruption.h"

namespace {

void WriteInvalidInput() { std::cout << "无效的输入。" << std::endl; }

// Writes a blank line and the question's lines, reads the answer into field
// and checks it against [lowest, highest]. False (after "无效的输入。") when the
// answer is rejected, and false without a line when a request to stop ended
// the read.
bool AskChoice(std::initializer_list<const char*> lines, std::int32_t& field, std::int32_t lowest,
               std::int32_t highest)
{
    std::cout << std::endl;
    for (const char* line : lines) std::cout << line << std::endl;
    const ReadStatus read = ReadInteger(field);
    if (read != ReadStatus::Ok && InterruptedWhileReading()) return false;
    if (read != ReadStatus::Ok || field < lowest || field > highest) {
        WriteInvalidInput();
        return false;
    }
    return true;
}

// Reads one answer for each question into settings. False (after
// "无效的输入。") at the first rejected answer.
bool AskSettings(RuleSettings& settings)
{
    std::int32_t direction = 0, protocol = 0, action = 0, ports = 0, perRule = 0;
    if (!AskChoice({"请选择防火墙规则的方向：", "1. 入站", "2. 出站", "3. 同时添加"}, direction, 1, 3)) return false;
    settings.directions = direction == 1   ? RuleDirections::Inbound
                          : direction == 2 ? RuleDirections::Outbound
                                           : RuleDirections::Both;
    if (!AskChoice({"请选择防火墙规则的协议：", "1. TCP", "2. UDP"}, protocol, 1, 2)) return false;
    settings.protocol = protocol == 1 ? NET_FW_IP_PROTOCOL_TCP : NET_FW_IP_PROTOCOL_UDP;
    if (!AskChoice({"请选择防火墙规则的动作：", "1. 允许连接", "2. 阻止连接"}, action, 1, 2)) return false;
    settings.action = action == 1 ? NET_FW_ACTION_ALLOW : NET_FW_ACTION_BLOCK;
    if (!AskChoice({"请选择防火墙规则的端口：", "1. 全部端口", "2. 自定义端口"}, ports, 1, 2)) return false;
    if (ports == 1) {
        settings.portText.assign(1, '*');
    } else {
        std::cout << std::endl << "请输入自定义端口（例如：80 或者 80-443）：" << std::endl;
        // A NUL inside would cut the text where the firewall reads it as a C
        // string: the port it checked would not be the port typed.
        const ReadStatus read = ReadWord(settings.portText);
        if (read != ReadStatus::Ok && InterruptedWhileReading()) return false;
        if (read != ReadStatus::Ok || settings.portText.find('\0') != std::string::npos) {
            WriteInvalidInput();
            return false;
        }
    }
    if (!AskChoice({"请输入每个规则包含的IP或IP段的数量："}, perRule, 1, std::numeric_limits<std::int32_t>::max()))
        return false;
    settings.addressesPerRule = static_cast<std::size_t>(perRule);
    return true;
}

// "本次添加了 N 条规则: <first> 至 <last>。", with one name for one rule and
// none for none. The rules of one command are numbered without a gap.
void WriteAddedCount(std::int32_t first, std::int64_t count)
{
    // Also written while memory runs out: it allocates nothing.
    std::cout << "本次添加了 " << count << " 条规则";
    if (count > 0) std::cout << ": " << RulePrefix << first;
    if (count > 1) std::cout << " 至 " << RulePrefix << (first + count - 1);
    std::cout << "。" << std::endl;
}

}  // namespace

bool UsableAddresses(const AddressList& addresses, const std::filesystem::path& file)
{
    // ReadIpFile has said why it could not read the file.
    if (addresses.status() != IpFileStatus::Read) return false;
    // The firewall takes the text as a counted string; what it makes of a NUL
    // inside is unknown, and a text cut there could be empty: any address.
    if (addresses.LineWithNul() != 0) {
        std::cout << ShownFileName(file) << " 第 " << addresses.LineWithNul() << " 行含有空字符，请检查文件的编码。"
                  << std::endl;
        return false;
    }
    if (NextAddress(addresses, addresses.begin()) == addresses.end()) {
        std::cout << "文件中没有找到IP: " << ShownFileName(file) << std::endl;
        return false;
    }
    return true;
}

std::vector<LONG> DirectionCodes(RuleDirections directions)
{
    // "Both" is two rules per group, inbound and outbound: the firewall has
    // no single direction code for both.
    std::vector<LONG> codes;
    if (directions != RuleDirections::Outbound) codes.push_back(NET_FW_RULE_DIR_IN);
    if (directions != RuleDirections::Inbound) codes.push_back(NET_FW_RULE_DIR_OUT);
    return codes;
}

bool PortText(const RuleSettings& settings, std::wstring& ports)
{
    try {
        ports = DecodeAnsi(settings.portText);
        return true;
    } catch (const TextTooLong&) {
        std::cout << "端口文本过长，无法交给防火墙。" << std::endl;
        return false;
    }
}

CommandStatus AddRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                       const RuleSettings& settings, std::int32_t& ruleCounter, const FirewallChanges& changes)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");

    const std::vector<LONG> directions = DirectionCodes(settings.directions);
    std::wstring ports;
    if (!PortText(settings, ports)) return CommandStatus::ProblemReported;
    // Nothing is added when the firewall would refuse any rule of the batch:
    // a batch cut short would leave part of it in place, added again under
    // the same names by the next run.
    // One class object for the batch: the scratch rule and every rule added.
    const ComPtr<IClassFactory> ruleClass = RuleClass();
    if (!PreflightBatch(ruleClass.get(), addresses, file, settings, ports)) return CommandStatus::ProblemReported;
    if (InterruptionRequested()) return CommandStatus::Interrupted;  // nothing added yet
    // The first change is the first Add: the step before it is taken here,
    // so that a probe refused is said as the preflight says a refused group.
    const ProbedBatch batch{ruleClass.get(), addresses, settings, ports};
    FirstChangeStep(rules.get(), &batch)(changes.Previewing());

    NewRule rule;
    rule.action = settings.action;
    rule.protocol = settings.protocol;
    rule.localPorts = ports;

    const std::int32_t first = ruleCounter + 1;
    std::int64_t added = 0;
    try {
        for (AddressList::const_iterator next = NextAddress(addresses, addresses.begin()); next != addresses.end();) {
            const Bstr remoteAddresses = RemoteAddresses(addresses, next, settings.addressesPerRule);
            rule.remoteAddresses = remoteAddresses.get();
            for (LONG direction : directions) {
                // The call in progress has finished: stop before the next.
                if (InterruptionRequested()) {
                    WriteAddedCount(first, added);
                    return CommandStatus::Interrupted;
                }
                ++ruleCounter;
                const std::wstring name = ToolRuleName(ruleCounter);
                rule.name = name;
                rule.direction = direction;
                AddFirewallRule(rules.get(), ruleClass.get(), rule, changes);
                if (!changes.Previewing()) ++added;
            }
        }
    } catch (...) {
        // The rules added so far stay: say which before the run ends or the
        // menu comes back (a preview added none).
        if (!changes.Previewing()) WriteAddedCount(first, added);
        throw;
    }
    if (changes.Previewing()) {
        FirewallChanges::WritePreviewEnd();
        return CommandStatus::Done;
    }
    WriteAddedCount(first, added);
    std::cout << "防火墙规则添加成功。" << std::endl;
    return CommandStatus::Done;
}

CommandStatus AddToolRules(INetFwPolicy2* policy, std::int32_t& ruleCounter)
{
    const AddressList addresses = ReadIpFile(IpFileName);
    RuleSettings settings;
    // Every way AskSettings can fail has written "无效的输入。". After any
    // problem so far, what the user typed ahead was meant for questions that
    // are not asked now: it must not reach the menu.
    if (!UsableAddresses(addresses, IpFileName) || !AskSettings(settings)) {
        if (InterruptionRequested()) return CommandStatus::Interrupted;
        DiscardRestOfLine();
        return CommandStatus::ProblemReported;
    }
    // The lock is taken once the questions are answered: a person thinking
    // over an answer never holds up another run.
    const CommandStatus status =
        WithChangeLock([&] { return AddRules(policy, addresses, IpFileName, settings, ruleCounter); });
    if (status == CommandStatus::ProblemReported) DiscardRestOfLine();
    return status;
}

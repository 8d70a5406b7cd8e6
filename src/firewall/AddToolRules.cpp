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
#include "firewall/RuleTexts.h"
#include "firewall/ToWideString.h"
#include "console/ConsoleInput.h"

namespace {

void WriteInvalidInput() { std::cout << "无效的输入。" << std::endl; }

// Writes a line that tells the user of a problem, and says so to the driver.
CommandStatus ReportProblem(const std::string& line)
{
    std::cout << line << std::endl;
    return CommandStatus::ProblemReported;
}

// Writes a blank line and the question's lines, reads the answer into field
// and checks it against [lowest, highest]. False (after "无效的输入。") when the
// answer is rejected.
bool AskChoice(std::initializer_list<const char*> lines, std::int32_t& field, std::int32_t lowest,
               std::int32_t highest)
{
    std::cout << std::endl;
    for (const char* line : lines) std::cout << line << std::endl;
    if (ReadInteger(field) != ReadStatus::Ok || field < lowest || field > highest) {
        WriteInvalidInput();
        return false;
    }
    return true;
}

bool AskSettings(RuleSettings& settings)
{
    if (!AskChoice({"请选择防火墙规则的方向：", "1. 入站", "2. 出站", "3. 同时添加"}, settings.directionChoice, 1, 3))
        return false;
    if (!AskChoice({"请选择防火墙规则的协议：", "1. TCP", "2. UDP"}, settings.protocolChoice, 1, 2)) return false;
    if (!AskChoice({"请选择防火墙规则的动作：", "1. 允许连接", "2. 阻止连接"}, settings.actionChoice, 1, 2))
        return false;
    if (!AskChoice({"请选择防火墙规则的端口：", "1. 全部端口", "2. 自定义端口"}, settings.portChoice, 1, 2))
        return false;
    if (settings.portChoice == 1) {
        settings.portText.assign(1, L'*');
    } else {
        std::cout << std::endl << "请输入自定义端口（例如：80 或者 80-443）：" << std::endl;
        std::string word;
        if (ReadWord(word) != ReadStatus::Ok) {
            WriteInvalidInput();
            return false;
        }
        settings.portText = ToWideString(word);
    }
    return AskChoice({"请输入每个规则包含的IP或IP段的数量："}, settings.addressesPerRule, 1,
                     std::numeric_limits<std::int32_t>::max());
}

}  // namespace

std::size_t NextAddress(const AddressList& entries, std::size_t from)
{
    while (from < entries.size() && entries[from].empty()) ++from;
    return from;
}

std::string RemoteAddressText(const AddressList& entries, std::size_t& next, std::size_t count)
{
    // Measure first, so that the text is built in one allocation.
    std::size_t end = next, length = 0;
    for (std::size_t taken = 0; end < entries.size() && taken < count; ++end) {
        if (entries[end].empty()) continue;
        length += entries[end].size() + 1;
        ++taken;
    }
    std::string text;
    text.reserve(length);
    for (; next < end; ++next) {
        const std::string_view entry = entries[next];
        if (entry.empty()) continue;
        if (!text.empty()) text += ',';
        text += entry;
    }
    next = NextAddress(entries, next);
    return text;
}

CommandStatus ReadAddresses(const std::filesystem::path& file, AddressList& addresses)
{
    addresses = AddressList();  // the old list goes first: never two of them at once
    addresses = ReadIpFile(file);
    if (addresses.status() == IpFileStatus::OutOfMemory) return CommandStatus::ProblemReported;  // said already
    // The firewall takes the text as a counted string; what it makes of a NUL
    // inside is unknown, and a text cut there could be empty: any address.
    if (addresses.LineWithNul() != 0)
        return ReportProblem(ShownFileName(file) + " 第 " + std::to_string(addresses.LineWithNul()) +
                             " 行含有空字符，请检查文件的编码。");
    // A file that cannot be opened has been reported by ReadIpFile already,
    // and gives no entries.
    if (NextAddress(addresses, 0) == addresses.size())
        return ReportProblem("文件中没有找到IP: " + ShownFileName(file));
    return CommandStatus::Done;
}

CommandStatus AddRules(INetFwPolicy2* policy, const AddressList& addresses, const RuleSettings& settings,
                       std::int32_t& ruleCounter)
{
    // "Both" is two rules per group, inbound and outbound: the firewall has
    // no single direction code for both.
    std::vector<LONG> directions;
    if (settings.directionChoice != 2) directions.push_back(NET_FW_RULE_DIR_IN);
    if (settings.directionChoice != 1) directions.push_back(NET_FW_RULE_DIR_OUT);
    const LONG action = settings.actionChoice == 1 ? NET_FW_ACTION_ALLOW : NET_FW_ACTION_BLOCK;
    LONG protocol = AnyProtocol;
    if (settings.protocolChoice == 1) protocol = NET_FW_IP_PROTOCOL_TCP;
    if (settings.protocolChoice == 2) protocol = NET_FW_IP_PROTOCOL_UDP;
    const std::wstring description(RuleDescription);
    const std::wstring group(RuleGroup);

    const std::size_t perRule = static_cast<std::size_t>(settings.addressesPerRule);
    for (std::size_t next = NextAddress(addresses, 0); next < addresses.size();) {
        const std::wstring remoteAddresses = ToWideString(RemoteAddressText(addresses, next, perRule));
        for (LONG direction : directions) {
            ++ruleCounter;
            const std::wstring name = std::wstring(RulePrefixWide) + std::to_wstring(ruleCounter);
            AddFirewallRule(policy, name, description, group, direction, action, protocol, settings.portText,
                            remoteAddresses);
        }
    }
    std::cout << "防火墙规则添加成功。" << std::endl;
    return CommandStatus::Done;
}

CommandStatus AddToolRules(INetFwPolicy2* policy, AddressList& addresses, RuleSettings& settings,
                           std::int32_t& ruleCounter)
{
    if (ReadAddresses(IpFileName, addresses) != CommandStatus::Done) return CommandStatus::ProblemReported;
    // Every way AskSettings can fail has written "无效的输入。".
    if (!AskSettings(settings)) return CommandStatus::ProblemReported;
    return AddRules(policy, addresses, settings, ruleCounter);
}

#include "frontend/Questions.h"

#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <string>

#include "console/ConsoleInput.h"
#include "platform/Interruption.h"

namespace {

// Writes a blank line and the question's lines, reads the answer into field
// and checks it against [lowest, highest]. False (after reporting it) when
// the answer is rejected, and false without a line when a request to stop
// ended the read.
bool AskChoice(std::initializer_list<const char*> lines, std::int32_t& field, std::int32_t lowest,
               std::int32_t highest, Reporter& report)
{
    std::cout << std::endl;
    for (const char* line : lines) std::cout << line << std::endl;
    const ReadStatus read = ReadInteger(field);
    if (read != ReadStatus::Ok && InterruptedWhileReading()) return false;
    if (read != ReadStatus::Ok || field < lowest || field > highest) {
        report.InvalidInput();
        return false;
    }
    return true;
}

}  // namespace

bool AskSettings(RuleSettings& settings, Reporter& report)
{
    std::int32_t direction = 0, protocol = 0, action = 0, ports = 0, perRule = 0;
    if (!AskChoice({"请选择防火墙规则的方向：", "1. 入站", "2. 出站", "3. 同时添加"}, direction, 1, 3, report))
        return false;
    settings.directions = direction == 1   ? RuleDirections::Inbound
                          : direction == 2 ? RuleDirections::Outbound
                                           : RuleDirections::Both;
    if (!AskChoice({"请选择防火墙规则的协议：", "1. TCP", "2. UDP"}, protocol, 1, 2, report)) return false;
    settings.protocol = protocol == 1 ? NET_FW_IP_PROTOCOL_TCP : NET_FW_IP_PROTOCOL_UDP;
    if (!AskChoice({"请选择防火墙规则的动作：", "1. 允许连接", "2. 阻止连接"}, action, 1, 2, report)) return false;
    settings.action = action == 1 ? NET_FW_ACTION_ALLOW : NET_FW_ACTION_BLOCK;
    if (!AskChoice({"请选择防火墙规则的端口：", "1. 全部端口", "2. 自定义端口"}, ports, 1, 2, report)) return false;
    if (ports == 1) {
        settings.portText.assign(1, '*');
    } else {
        std::cout << std::endl << "请输入自定义端口（例如：80 或者 80-443）：" << std::endl;
        // A NUL inside would cut the text where the firewall reads it as a C
        // string: the port it checked would not be the port typed.
        const ReadStatus read = ReadWord(settings.portText);
        if (read != ReadStatus::Ok && InterruptedWhileReading()) return false;
        if (read != ReadStatus::Ok || settings.portText.find('\0') != std::string::npos) {
            report.InvalidInput();
            return false;
        }
    }
    if (!AskChoice({"请输入每个规则包含的IP或IP段的数量："}, perRule, 1, std::numeric_limits<std::int32_t>::max(),
                   report))
        return false;
    settings.addressesPerRule = static_cast<std::size_t>(perRule);
    return true;
}

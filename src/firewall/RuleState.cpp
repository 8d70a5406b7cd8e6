#include "firewall/RuleState.h"

#include <algorithm>

#include "firewall/AddFirewallRule.h"
#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "console/ShownText.h"
#include "firewall/RuleWalk.h"

RuleState ReadRuleState(INetFwRule* rule, Bstr* remoteAddresses)
{
    RuleState state;
    NET_FW_RULE_DIRECTION direction{};
    ThrowIfFailed(rule->get_Direction(&direction), "get_Direction");
    state.direction = direction;
    NET_FW_ACTION action{};
    ThrowIfFailed(rule->get_Action(&action), "get_Action");
    state.action = action;
    ThrowIfFailed(rule->get_Protocol(&state.protocol), "get_Protocol");
    state.localPorts = ReadText([rule](BSTR* text) { return rule->get_LocalPorts(text); }, "get_LocalPorts");
    if (remoteAddresses == nullptr)
        state.remoteAddresses =
            ReadText([rule](BSTR* text) { return rule->get_RemoteAddresses(text); }, "get_RemoteAddresses");
    else
        ThrowIfFailed(rule->get_RemoteAddresses(remoteAddresses->put()), "get_RemoteAddresses");
    state.grouping = ReadText([rule](BSTR* text) { return rule->get_Grouping(text); }, "get_Grouping");
    state.description = ReadText([rule](BSTR* text) { return rule->get_Description(text); }, "get_Description");
    VARIANT_BOOL enabled = VARIANT_FALSE;
    ThrowIfFailed(rule->get_Enabled(&enabled), "get_Enabled");
    state.enabled = enabled != VARIANT_FALSE;
    return state;
}

std::size_t AddressCount(std::wstring_view remoteAddresses)
{
    if (remoteAddresses.empty() || remoteAddresses == L"*") return 0;
    return static_cast<std::size_t>(std::count(remoteAddresses.begin(), remoteAddresses.end(), L',')) + 1;
}

std::wstring DirectionText(LONG direction)
{
    if (direction == NET_FW_RULE_DIR_IN) return L"入站";
    if (direction == NET_FW_RULE_DIR_OUT) return L"出站";
    return std::to_wstring(direction);
}

std::wstring ActionText(LONG action)
{
    if (action == NET_FW_ACTION_ALLOW) return L"允许";
    if (action == NET_FW_ACTION_BLOCK) return L"阻止";
    return std::to_wstring(action);
}

const wchar_t* ProtocolName(LONG protocol)
{
    if (protocol == AnyProtocol) return L"任意协议";
    if (protocol == NET_FW_IP_PROTOCOL_TCP) return L"TCP";
    if (protocol == NET_FW_IP_PROTOCOL_UDP) return L"UDP";
    return nullptr;
}

std::wstring RuleSummary(LONG direction, LONG action, LONG protocol, std::wstring_view localPorts,
                         std::wstring_view remoteAddresses)
{
    // Made in one string, each piece appended in place, numbers without
    // formatted printing: list writes one a rule.
    std::wstring line;
    line.reserve(32 + localPorts.size());
    const auto number = [&line](long long value) {
        wchar_t digits[24];
        std::size_t at = sizeof digits / sizeof digits[0];
        const bool negative = value < 0;
        unsigned long long rest = negative ? 0ull - static_cast<unsigned long long>(value) : value;
        do {
            digits[--at] = static_cast<wchar_t>(L'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (negative) digits[--at] = L'-';
        line.append(digits + at, digits + sizeof digits / sizeof digits[0]);
    };
    line += DirectionText(direction);
    line += L"，";
    line += ActionText(action);
    line += L"，";
    if (const wchar_t* name = ProtocolName(protocol)) {
        line += name;
    } else {
        line += L"协议 ";  // another program's rule may hold any number
        number(protocol);
    }
    if (localPorts == L"*") line += L"，全部端口";
    else line.append(L"，端口 ").append(ShownText(localPorts));
    const std::size_t count = AddressCount(remoteAddresses);
    if (count == 0) {
        line += L"，全部地址";
        return line;
    }
    line += L"，";
    number(static_cast<long long>(count));
    line += L" 个地址";
    return line;
}

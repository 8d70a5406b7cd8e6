#include "firewall/RuleState.h"

#include <algorithm>

#include "firewall/AddFirewallRule.h"
#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "console/ShownText.h"
#include "firewall/RuleWalk.h"

RuleState ReadRuleState(INetFwRule* rule)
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
    state.remoteAddresses = ReadText([rule](BSTR* text) { return rule->get_RemoteAddresses(text); }, "get_RemoteAddresses");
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

std::wstring RuleSummary(LONG direction, LONG action, LONG protocol, std::wstring_view localPorts,
                         std::wstring_view remoteAddresses)
{
    std::wstring line = DirectionText(direction);
    line += L"，" + ActionText(action);
    if (protocol == AnyProtocol) line += L"，任意协议";
    else if (protocol == NET_FW_IP_PROTOCOL_TCP) line += L"，TCP";
    else if (protocol == NET_FW_IP_PROTOCOL_UDP) line += L"，UDP";
    else line += L"，协议 " + std::to_wstring(protocol);  // another program's rule may hold any number
    if (localPorts == L"*") line += L"，全部端口";
    else line += L"，端口 " + ShownText(localPorts);
    const std::size_t count = AddressCount(remoteAddresses);
    if (count == 0) line += L"，全部地址";
    else line += L"，" + std::to_wstring(count) + L" 个地址";
    return line;
}

#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Com.h"
#include "platform/ComOwners.h"

// What a rule holds of the properties the tool sets, as the firewall gives
// them back.
struct RuleState {
    LONG direction = 0;
    LONG action = 0;
    LONG protocol = 0;
    std::wstring localPorts;
    std::wstring remoteAddresses;
    std::wstring grouping;
    std::wstring description;
    bool enabled = false;

    bool operator==(const RuleState&) const = default;
};

// Reads them through the rule's getters. A failed getter is reported
// ("get_Direction失败: ...") and thrown as FirewallException. Given
// remoteAddresses, the remote addresses are left there as the getter gave
// them (the state's own stay empty).
RuleState ReadRuleState(INetFwRule* rule, Bstr* remoteAddresses = nullptr);

// How many addresses a remote-address text holds: its comma-separated items,
// 0 for "*" (every address).
std::size_t AddressCount(std::wstring_view remoteAddresses);

// A direction or an action as the lines say it ("入站"/"出站", "允许"/"阻止");
// a number the tool does not know, as that number.
std::wstring DirectionText(LONG direction);
std::wstring ActionText(LONG action);
// The name of TCP, UDP and any protocol ("任意协议"); null for another
// number, which the summary line and the sync's setting lines each show in
// their own way.
const wchar_t* ProtocolName(LONG protocol);

// One line's text of what a rule holds: direction, action, protocol, local
// ports and how many addresses, as "入站，阻止，TCP，端口 80，2 个地址".
std::wstring RuleSummary(LONG direction, LONG action, LONG protocol, std::wstring_view localPorts,
                         std::wstring_view remoteAddresses);

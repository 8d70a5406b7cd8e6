#pragma once
#include <string>

#include "platform/Com.h"

// The protocol code of a rule for every protocol: the Windows SDK's
// NET_FW_IP_PROTOCOL_ANY, which mingw-w64's headers lack.
inline constexpr LONG AnyProtocol = 256;

// Creates one rule with the given texts and codes, every profile, interface
// types "All", enabled (the local ports are not set for protocol any: they
// stay every port), and adds it to the firewall's store; then writes
// "防火墙规则添加成功。". The policy is borrowed. A failure of get_Rules, of the
// rule's creation, of any property setter, of an automation string or of Add is
// reported ("<call>失败: <code>") and thrown as FirewallException; the rule is
// then not added.
void AddFirewallRule(INetFwPolicy2* policy, const std::wstring& name, const std::wstring& description,
                     const std::wstring& group, LONG direction, LONG action, LONG protocol,
                     const std::wstring& localPorts, const std::wstring& remoteAddresses);

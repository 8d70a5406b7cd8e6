#pragma once
// The properties of one firewall rule, starting as a new rule does on Windows.

#include <string>

#include "platform/Com.h"

// NET_FW_IP_PROTOCOL_ANY of the Windows SDK, which mingw-w64's <icftypes.h>
// does not declare.
inline constexpr LONG RuleProtocolAny = 256;

struct RuleRecord {
    std::wstring name;
    std::wstring description;
    std::wstring grouping;
    LONG action = NET_FW_ACTION_ALLOW;
    LONG direction = NET_FW_RULE_DIR_IN;
    bool enabled = false;
    LONG protocol = RuleProtocolAny;
    std::wstring localPorts = L"*";
    std::wstring remoteAddresses = L"*";
    LONG profiles = NET_FW_PROFILE2_ALL;
    std::wstring interfaceTypes = L"All";
};

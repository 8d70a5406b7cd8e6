#pragma once
// The properties of one firewall rule, starting as a new rule does on Windows.

#include <string>

#include "platform/Com.h"

struct RuleRecord {
    std::wstring name;
    std::wstring description;
    std::wstring grouping;
    LONG action = NET_FW_ACTION_ALLOW;
    LONG direction = NET_FW_RULE_DIR_IN;
    bool enabled = false;
    LONG protocol = AnyProtocol;
    std::wstring localPorts = L"*";
    std::wstring remoteAddresses = L"*";
    LONG profiles = NET_FW_PROFILE2_ALL;
    std::wstring interfaceTypes = L"All";
};

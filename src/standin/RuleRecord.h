#pragma once
// The properties of one firewall rule, starting as a new rule does on Windows.

#include <cstdint>
#include <string>

#include "platform/Com.h"

// A stored number in a form no property takes: what a store reads where
// another program left a value of another type (a text where a number
// belongs). No setter accepts it, so a caller that compares what a getter
// gives with what it wants always sees a difference there.
inline constexpr LONG UnknownForm = INT32_MIN;

struct RuleRecord {
    std::wstring name;
    std::wstring description;
    std::wstring grouping;
    LONG action = NET_FW_ACTION_ALLOW;
    LONG direction = NET_FW_RULE_DIR_IN;
    // 1 or 0 as the setters store it; any other number is an unknown form
    // (RuleFlag).
    LONG enabled = 0;
    LONG protocol = AnyProtocol;
    std::wstring localPorts = L"*";
    std::wstring remoteAddresses = L"*";
    LONG profiles = NET_FW_PROFILE2_ALL;
    std::wstring interfaceTypes = L"All";
    std::wstring remotePorts = L"*";
    std::wstring localAddresses = L"*";
    std::wstring applicationName;  // empty: the rule is for every program
    std::wstring serviceName;      // empty: for every service
    LONG edgeTraversal = 0;        // as enabled
};

// A flag as a getter gives it: 1 is VARIANT_TRUE and 0 VARIANT_FALSE; any
// other stored number is given as 1, which is neither, so that it compares
// equal to no value a caller could want.
inline VARIANT_BOOL RuleFlag(LONG stored)
{
    if (stored == 1) return VARIANT_TRUE;
    if (stored == 0) return VARIANT_FALSE;
    return 1;
}

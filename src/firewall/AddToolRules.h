#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "addresses/IpFile.h"
#include "firewall/FirewallChanges.h"
#include "firewall/CommandStatus.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

enum class RuleDirections {
    Inbound,
    Outbound,
    Both,  // an inbound and an outbound rule for each group
};

// What an add makes of the addresses: the values of every rule's
// properties, and how many addresses go into one rule.
struct RuleSettings {
    RuleDirections directions = RuleDirections::Inbound;
    LONG protocol = NET_FW_IP_PROTOCOL_TCP;  // or UDP, or AnyProtocol (from the command line only)
    LONG action = NET_FW_ACTION_ALLOW;
    std::string portText = "*";  // "*" or a port text, in the ANSI code page
    std::size_t addressesPerRule = 1;
    std::wstring set;  // --set NAME (RuleTexts.h: IsSetName); empty for none
    // An entry that stands for every address (EveryAddress.h) is refused by
    // the preflight unless this is set (--allow-any; the menu never sets it).
    bool allowAny = false;
};

// False, after reporting why, when the list read from file cannot be used
// for an add or a sync: the file could not be read (ReadIpFile has said so),
// it holds no address, or an entry holds a NUL byte; the file is named as
// ShownFileName shows it.
bool UsableAddresses(const AddressList& addresses, const std::filesystem::path& file, Reporter& report);

// The direction codes of the rules of one group, in the order they are made:
// Both is inbound, then outbound.
std::vector<LONG> DirectionCodes(RuleDirections directions);

// The port text as the firewall takes it, decoded from the ANSI code page.
// False, after reporting it (PortsTooLong), when it is too long to convert.
bool PortText(const RuleSettings& settings, std::wstring& ports, Reporter& report);

// The add command, for the menu's choice 1 and the command line alike, over
// addresses that UsableAddresses has passed. Creates one rule per group of
// settings.addressesPerRule addresses (two, inbound then outbound, for
// Both), numbered on from ruleCounter, after the batch has passed the
// preflight (Preflight.h: what it refuses is named and nothing is added);
// then the count of rules added and the closing line (docs/messages.md). The
// policy is borrowed. A firewall failure or memory running out passes
// through (FirewallException, std::bad_alloc) after the count line; the
// rules made before it stay. A request to stop lets the rule in progress
// finish, writes the count line and returns Interrupted. The rules are added
// through changes: a preview writes what it would add, then its end line in
// place of the count and closing lines.
CommandStatus AddRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                       const RuleSettings& settings, std::int32_t& ruleCounter, Reporter& report,
                       const FirewallChanges& changes);

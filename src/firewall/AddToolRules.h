#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "addresses/IpFile.h"
#include "firewall/CommandStatus.h"
#include "platform/Com.h"

// The add command's answers, kept for the whole run and never reset. Each
// answer is stored as soon as it is read, before it is checked.
struct RuleSettings {
    std::int32_t directionChoice = 0;  // 1 inbound, 2 outbound, 3 both
    std::int32_t protocolChoice = 0;   // 1 TCP, 2 UDP, 3 any (only from the command line)
    std::int32_t actionChoice = 0;     // 1 allow, 2 block
    std::int32_t portChoice = 0;       // 1 all ports, 2 custom
    std::wstring portText;             // "*" or the custom port word
    std::int32_t addressesPerRule = 0;
};

// Menu choice 1: reads the address file afresh into addresses, asks for the
// settings, and creates one rule per group of addressesPerRule entries (two,
// inbound then outbound, for "both"), numbered on from ruleCounter. Asks
// nothing and creates nothing when the file cannot be read, holds no address
// ("文件中没有找到IP: ip.txt"), or holds an entry with a NUL byte ("ip.txt 第 N
// 行含有空字符，请检查文件的编码。", N the entry's line number from 1); a rejected
// answer writes "无效的输入。". In each of these cases the command returns
// ProblemReported with nothing created. A firewall failure passes through as
// FirewallException.
CommandStatus AddToolRules(INetFwPolicy2* policy, AddressList& addresses, RuleSettings& settings,
                           std::int32_t& ruleCounter);

// The add command's first step, on its own: reads the named file afresh into
// addresses. ProblemReported, after its line, when the file cannot be read,
// holds an entry with a NUL byte or holds no address, as for AddToolRules.
CommandStatus ReadAddresses(const std::filesystem::path& file, AddressList& addresses);

// The add command's last step, on its own: the rules for addresses (read by
// ReadAddresses) with settings already checked, numbered on from ruleCounter.
// With protocol any the rules have no port text of their own (all ports).
CommandStatus AddRules(INetFwPolicy2* policy, const AddressList& addresses, const RuleSettings& settings,
                       std::int32_t& ruleCounter);

// The index of the first entry from `from` on that carries an address, or
// entries.size(). Empty entries are passed over: an empty line would become
// an empty remote-address list, which the firewall reads as "any".
std::size_t NextAddress(const AddressList& entries, std::size_t from);

// The remote-address text of the next group: the next `count` entries that
// carry an address, from `next` on, joined by ",". Moves `next` to the first
// address after the group (or to entries.size()).
std::string RemoteAddressText(const AddressList& entries, std::size_t& next, std::size_t count);

#pragma once
// Every property of a rule that the tool sets or relies on, the comparison of
// a live rule with what is wanted, and the setters that bring it there in
// place.
#include <cstddef>
#include <cstdint>
#include <string>

#include "firewall/AddFirewallRule.h"
#include "platform/Com.h"
#include "platform/ComOwners.h"

enum class RuleProperty : std::uint8_t {
    Direction,
    Protocol,
    LocalPorts,
    RemotePorts,
    Action,
    Enabled,
    Profiles,
    InterfaceTypes,
    LocalAddresses,
    Application,
    Service,
    EdgeTraversal,
    Grouping,
    Description,
    RemoteAddresses,
};
inline constexpr std::size_t RulePropertyCount = 15;

// A set of properties.
class RulePropertySet {
public:
    bool Has(RuleProperty property) const { return (bits_ & Bit(property)) != 0; }
    void Add(RuleProperty property) { bits_ |= Bit(property); }
    bool Empty() const { return bits_ == 0; }
    bool operator==(const RulePropertySet&) const = default;

private:
    static std::uint32_t Bit(RuleProperty property) { return 1u << static_cast<unsigned>(property); }
    std::uint32_t bits_ = 0;
};

// What a rule holds of each property, as the firewall gives it back (its own
// form of addresses and ports). Flags are kept as given, so a form that is
// neither VARIANT_TRUE nor VARIANT_FALSE differs from both.
struct RuleProperties {
    LONG direction = NET_FW_RULE_DIR_IN;
    LONG protocol = AnyProtocol;
    std::wstring localPorts = L"*";
    std::wstring remotePorts = L"*";
    LONG action = NET_FW_ACTION_ALLOW;
    VARIANT_BOOL enabled = VARIANT_TRUE;
    LONG profiles = NET_FW_PROFILE2_ALL;
    std::wstring interfaceTypes = L"All";
    std::wstring localAddresses = L"*";
    std::wstring application;  // empty (or null): every program
    std::wstring service;      // empty (or null): every service
    VARIANT_BOOL edgeTraversal = VARIANT_FALSE;
    std::wstring grouping{RuleGroup};
    std::wstring description{RuleDescription};
    std::wstring remoteAddresses = L"*";
};
// Made, a RuleProperties holds what every rule of the tool holds besides its
// direction, protocol, ports, action and addresses: enabled, every profile
// and interface type, any local address and remote port, no application,
// service or edge traversal, the tool's group and description, as add
// leaves them.

// Reads every property through the rule's getters. A failed getter is
// reported ("get_Profiles失败: ...") and thrown as FirewallException. Given
// remoteAddresses, the remote addresses are left there as the getter gave
// them (not copied into the properties, whose remoteAddresses stays empty).
RuleProperties ReadRuleProperties(INetFwRule* rule, Bstr* remoteAddresses = nullptr);
// The same into read, in the room its texts have (a walk reads every rule
// into one).
void ReadRuleProperties(INetFwRule* rule, RuleProperties& read, Bstr* remoteAddresses);

// The properties in which live differs from wanted; empty when it holds what
// is wanted. Texts are compared exactly, as the firewall gives them back
// (each side read back from the firewall), except that a null application or
// service is the empty one.
RulePropertySet DifferingProperties(const RuleProperties& live, const RuleProperties& wanted);

// Sets each differing property on the live rule, which holds now, so that it
// holds wanted: in place, one setter each, in the order the firewall takes
// them. Ports are taken only while the protocol is TCP or UDP, so they are
// cleared ("*") before the protocol changes to one without ports (and, when
// another program left ports on a rule without such a protocol, under TCP
// first); the inbound-only port keywords are taken only while the rule is
// inbound, so a rule turning inbound turns first and one turning outbound
// after its ports are set. The texts set are typed's (local ports and remote
// addresses as the tool writes them); wanted says what the firewall gives
// back for them. changed becomes true at the first setter that succeeds. A
// failed setter is reported ("put_Protocol失败: ...") and thrown as
// FirewallException; the setters before it stay made (and changed says so).
void SetDifferingProperties(INetFwRule* live, const RuleProperties& now, const RuleProperties& wanted,
                            const NewRule& typed, RulePropertySet differing, bool& changed);

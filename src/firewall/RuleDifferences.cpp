/*
 * Reads a firewall rule's settings into a plain struct, compares two such structs, and writes back
 * those that differ. The set of differences from the comparison drives the writer, which also
 * needs the values the rule held before, because the order of its calls depends on them. Texts
 * cross into COM through short-lived Bstr owners, and a failed call leaves by exception from
 * ThrowIfFailed. The live rule is changed setter by setter with no rollback, so a throw part way
 * leaves it between the old and the wanted state.
 */
#include "firewall/RuleDifferences.h"

#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleWalk.h"

namespace {

// The two protocols under which the setters below may write port texts. A change from TCP to UDP
// therefore keeps the ports in place, while one from TCP to any protocol has to clear them first.
bool HasPorts(LONG protocol) { return protocol == NET_FW_IP_PROTOCOL_TCP || protocol == NET_FW_IP_PROTOCOL_UDP; }

void SetText(INetFwRule* rule, HRESULT (STDMETHODCALLTYPE INetFwRule::*setter)(BSTR), std::wstring_view text,
             const char* call)
{
    // The caller keeps ownership of a BSTR passed in, so value must outlive the setter call; it is
    // freed on return and also when ThrowIfFailed throws.
    const Bstr value = MakeBstr(text);
    ThrowIfFailed((rule->*setter)(value.get()), call);
}

}  // namespace

RuleProperties ReadRuleProperties(INetFwRule* rule, Bstr* remoteAddresses)
{
    RuleProperties read;
    ReadRuleProperties(rule, read, remoteAddresses);
    return read;
}

// Overwrites read field by field, so after a throw it holds a mix of this rule and whatever it
// held before, and must not be compared.
void ReadRuleProperties(INetFwRule* rule, RuleProperties& read, Bstr* remoteAddresses)
{
    const auto text = [rule](HRESULT (STDMETHODCALLTYPE INetFwRule::*getter)(BSTR*), const char* call,
                             std::wstring& into) {
        // A fresh owner for each getter, so its text is freed even if the call is reported as
        // failed; assign then reuses the room that into already has.
        Bstr value;
        ThrowIfFailed((rule->*getter)(value.put()), call);
        into.assign(TextOf(value.get()));
    };
    NET_FW_RULE_DIRECTION direction{};
    ThrowIfFailed(rule->get_Direction(&direction), "get_Direction");
    read.direction = direction;
    ThrowIfFailed(rule->get_Protocol(&read.protocol), "get_Protocol");
    text(&INetFwRule::get_LocalPorts, "get_LocalPorts", read.localPorts);
    text(&INetFwRule::get_RemotePorts, "get_RemotePorts", read.remotePorts);
    NET_FW_ACTION action{};
    ThrowIfFailed(rule->get_Action(&action), "get_Action");
    read.action = action;
    ThrowIfFailed(rule->get_Enabled(&read.enabled), "get_Enabled");
    ThrowIfFailed(rule->get_Profiles(&read.profiles), "get_Profiles");
    text(&INetFwRule::get_InterfaceTypes, "get_InterfaceTypes", read.interfaceTypes);
    text(&INetFwRule::get_LocalAddresses, "get_LocalAddresses", read.localAddresses);
    text(&INetFwRule::get_ApplicationName, "get_ApplicationName", read.application);
    text(&INetFwRule::get_ServiceName, "get_ServiceName", read.service);
    ThrowIfFailed(rule->get_EdgeTraversal(&read.edgeTraversal), "get_EdgeTraversal");
    text(&INetFwRule::get_Grouping, "get_Grouping", read.grouping);
    text(&INetFwRule::get_Description, "get_Description", read.description);
    if (remoteAddresses == nullptr) {
        text(&INetFwRule::get_RemoteAddresses, "get_RemoteAddresses", read.remoteAddresses);
        return;
    }
    // A reused read may still hold the previous rule's addresses, which would otherwise pass for
    // this rule's.
    read.remoteAddresses.clear();
    // Fetched into a local owner first, so the caller's Bstr is replaced only once the getter has
    // succeeded.
    Bstr addresses;
    ThrowIfFailed(rule->get_RemoteAddresses(addresses.put()), "get_RemoteAddresses");
    *remoteAddresses = std::move(addresses);
}

// A side that was read with its remote addresses left in a Bstr has an empty remoteAddresses here,
// so that property shows as differing unless the other side's is empty too; such a caller has to
// judge the addresses itself. A pair that differs only in action and enabled gives bits 16 and 32,
// that is 48.
RulePropertySet DifferingProperties(const RuleProperties& live, const RuleProperties& wanted)
{
    RulePropertySet differing;
    const auto compare = [&](RuleProperty property, bool same) {
        if (!same) differing.Add(property);
    };
    compare(RuleProperty::Direction, live.direction == wanted.direction);
    compare(RuleProperty::Protocol, live.protocol == wanted.protocol);
    compare(RuleProperty::LocalPorts, live.localPorts == wanted.localPorts);
    compare(RuleProperty::RemotePorts, live.remotePorts == wanted.remotePorts);
    compare(RuleProperty::Action, live.action == wanted.action);
    compare(RuleProperty::Enabled, live.enabled == wanted.enabled);
    compare(RuleProperty::Profiles, live.profiles == wanted.profiles);
    compare(RuleProperty::InterfaceTypes, live.interfaceTypes == wanted.interfaceTypes);
    compare(RuleProperty::LocalAddresses, live.localAddresses == wanted.localAddresses);
    compare(RuleProperty::Application, live.application == wanted.application);
    compare(RuleProperty::Service, live.service == wanted.service);
    compare(RuleProperty::EdgeTraversal, live.edgeTraversal == wanted.edgeTraversal);
    compare(RuleProperty::Grouping, live.grouping == wanted.grouping);
    compare(RuleProperty::Description, live.description == wanted.description);
    compare(RuleProperty::RemoteAddresses, live.remoteAddresses == wanted.remoteAddresses);
    return differing;
}

// changed is only ever set to true here, so the caller must give it a starting value and one flag
// can serve several rules.
void SetDifferingProperties(INetFwRule* live, const RuleProperties& now, const RuleProperties& wanted,
                            const NewRule& typed, RulePropertySet differing, bool& changed)
{
    // Every setter below goes through these two, which note the change.
    const auto made = [&changed](HRESULT result, const char* call) {
        ThrowIfFailed(result, call);
        changed = true;
    };
    const auto setText = [&](HRESULT (STDMETHODCALLTYPE INetFwRule::*setter)(BSTR), std::wstring_view text,
                             const char* call) {
        SetText(live, setter, text, call);
        changed = true;
    };
    const auto setDirection = [&] {
        made(live->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(wanted.direction)), "put_Direction");
    };
    const bool turns = differing.Has(RuleProperty::Direction);
    if (turns && wanted.direction == NET_FW_RULE_DIR_IN) setDirection();

    // The protocol the rule holds at this moment, which may go through TCP on the way to the
    // wanted one.
    LONG protocol = now.protocol;
    bool localPorts = differing.Has(RuleProperty::LocalPorts);
    bool remotePorts = differing.Has(RuleProperty::RemotePorts);
    const bool portsHeld = now.localPorts != L"*" || now.remotePorts != L"*";
    // With TCP and ports "80" going to any protocol, the ports become "*" and then the protocol
    // changes. With a portless protocol holding "80" and TCP wanted with "80", the ports do not
    // differ, yet they are cleared under TCP and have to be written again.
    if (portsHeld && (!HasPorts(protocol) || (differing.Has(RuleProperty::Protocol) && !HasPorts(wanted.protocol)))) {
        if (!HasPorts(protocol)) {
            made(live->put_Protocol(NET_FW_IP_PROTOCOL_TCP), "put_Protocol");
            protocol = NET_FW_IP_PROTOCOL_TCP;
        }
        if (now.localPorts != L"*") setText(&INetFwRule::put_LocalPorts, L"*", "put_LocalPorts");
        if (now.remotePorts != L"*") setText(&INetFwRule::put_RemotePorts, L"*", "put_RemotePorts");
        // Clearing has made the differing set out of date for ports: what still needs writing is
        // now whatever is not "*". Keeping the old flags would write ports after a change to a
        // protocol that takes none, or lose ports that had not differed.
        localPorts = wanted.localPorts != L"*";
        remotePorts = wanted.remotePorts != L"*";
    }
    // Compared with the tracked protocol and not with the differing set: a rule that was moved to
    // TCP just to clear its ports must be moved back even when its protocol never differed.
    if (protocol != wanted.protocol) made(live->put_Protocol(wanted.protocol), "put_Protocol");
    if (localPorts) setText(&INetFwRule::put_LocalPorts, typed.localPorts, "put_LocalPorts");
    if (remotePorts) setText(&INetFwRule::put_RemotePorts, wanted.remotePorts, "put_RemotePorts");
    if (turns && wanted.direction != NET_FW_RULE_DIR_IN) setDirection();

    if (differing.Has(RuleProperty::RemoteAddresses))
        made(live->put_RemoteAddresses(typed.remoteAddresses), "put_RemoteAddresses");
    if (differing.Has(RuleProperty::LocalAddresses))
        setText(&INetFwRule::put_LocalAddresses, wanted.localAddresses, "put_LocalAddresses");
    if (differing.Has(RuleProperty::Application))
        setText(&INetFwRule::put_ApplicationName, wanted.application, "put_ApplicationName");
    if (differing.Has(RuleProperty::Service))
        setText(&INetFwRule::put_ServiceName, wanted.service, "put_ServiceName");
    if (differing.Has(RuleProperty::InterfaceTypes))
        setText(&INetFwRule::put_InterfaceTypes, wanted.interfaceTypes, "put_InterfaceTypes");
    if (differing.Has(RuleProperty::Profiles)) made(live->put_Profiles(wanted.profiles), "put_Profiles");
    if (differing.Has(RuleProperty::EdgeTraversal))
        made(live->put_EdgeTraversal(wanted.edgeTraversal), "put_EdgeTraversal");
    if (differing.Has(RuleProperty::Action))
        made(live->put_Action(static_cast<NET_FW_ACTION>(wanted.action)), "put_Action");
    // Follows the ports, addresses and action, so a rule that was disabled is switched on only
    // when those are already as wanted.
    if (differing.Has(RuleProperty::Enabled)) made(live->put_Enabled(wanted.enabled), "put_Enabled");
    if (differing.Has(RuleProperty::Grouping)) setText(&INetFwRule::put_Grouping, typed.group, "put_Grouping");
    if (differing.Has(RuleProperty::Description))
        setText(&INetFwRule::put_Description, typed.description, "put_Description");
}

#pragma once
// What the firewall accepts for each rule property. A setter whose value is
// refused returns E_INVALIDARG and keeps the old value. Texts are the whole
// BSTR: an embedded NUL is a character like any other (and is refused
// wherever the forms below leave no room for it).

#include <string>
#include <string_view>

#include "platform/Com.h"

// Not empty, without '|'.
bool IsValidRuleName(std::wstring_view name);

// 1 (in) or 2 (out).
bool IsValidDirection(LONG direction);

// 0 (block) or 1 (allow).
bool IsValidAction(LONG action);

// 0-256; 256 is any protocol.
bool IsValidProtocol(LONG protocol);

// TCP (6) and UDP (17) are the protocols that have ports.
bool ProtocolHasPorts(LONG protocol);

// 0x7FFFFFFF (all), or a non-empty combination of 1, 2 and 4.
bool IsValidProfiles(LONG profiles);

// Comma-separated, no blanks, each item "*", RPC, RPC-EPMap, Teredo, IPHTTPS
// (any case), a port 0-65535, or low-high with low not above high.
bool IsValidLocalPorts(std::wstring_view ports);

// Comma-separated, no blanks, each item "*", a port 0-65535, or low-high
// with low not above high: the port keywords name services of this machine,
// which are local ports only.
bool IsValidRemotePorts(std::wstring_view ports);

// False when the port text holds one of the keywords above and the direction
// is not inbound: each of them stands for ports of a service on this machine
// that others reach, and the firewall takes them on inbound rules only. A
// rule's direction and its ports are set one after the other, in either
// order, so each setter judges the pair it would leave: put_LocalPorts the
// new text with the rule's current direction, put_Direction the new
// direction with the rule's current ports (a refused setter changes nothing).
bool PortsFitDirection(std::wstring_view ports, LONG direction);

// Empty (every address); or a comma-separated list without blanks of at most
// 10,000 items, each "*" (alone only), Defaultgateway, DHCP, DNS, WINS or
// LocalSubnet (any case), an IPv4 or IPv6 address, an address with /prefix
// (IPv4 also /dotted.mask), or a range start-end of one family with start not
// above end.
bool IsValidRemoteAddresses(std::wstring_view addresses);

// Local addresses take the forms remote addresses take (IsValidRemoteAddresses).
bool IsValidLocalAddresses(std::wstring_view addresses);

// "All", or a comma-separated list of RemoteAccess, Wireless and Lan (any case).
bool IsValidInterfaceTypes(std::wstring_view types);

// Remote addresses as the simulated firewall gives them back, the way the
// real one gives back a form of its own rather than the text it was given:
// "*" for every address (also for an empty text); each keyword in its own
// spelling (LocalSubnet, DNS...); an IPv4 address with its mask, a single one
// as a.b.c.d/255.255.255.255 and a prefix length as a dotted mask
// (10.0.0.0/8 is 10.0.0.0/255.0.0.0); an IPv6 address in lower case with its
// longest run of zero groups as "::", a prefix length kept; a range as its
// two addresses so written. Items keep their order; an item that is not
// valid (put in the store by another program) stays as it is, but empty
// items before the first other one are left out with their commas.
std::wstring NormalRemoteAddresses(std::wstring_view addresses);

// IsValidRemoteAddresses and NormalRemoteAddresses in one reading of the
// text: true, with normal set to the normal form, when it is valid; false,
// and normal as it was, when it is not.
bool ValidRemoteAddressesForm(std::wstring_view addresses, std::wstring& normal);

// Local addresses as the simulated firewall gives them back: the form of
// NormalRemoteAddresses.
std::wstring NormalLocalAddresses(std::wstring_view addresses);

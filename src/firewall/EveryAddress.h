#pragma once
#include <string_view>

// True when the address text (ANSI bytes, one entry of the address file,
// which may hold several comma-separated items) has an item that stands for
// every address of a family: "*" or "any" (any case); an IPv4 or IPv6
// address with the prefix length 0 or, for IPv4, the mask 0.0.0.0
// (0.0.0.0/0, ::/0, 192.0.2.1/0); or the range of a family's lowest address
// to its highest (0.0.0.0-255.255.255.255, ::-ffff:...:ffff), in any
// spelling the firewall takes (leading zeros, "::", an IPv4 tail). A rule
// with such an entry matches every address, which the tool refuses unless
// asked for (--allow-any). The keywords (LocalSubnet, DNS, ...) are not
// such entries. The check is a first look at the text only; the preflight
// also refuses an entry that the firewall gives back as "*".
bool StandsForEveryAddress(std::string_view addresses) noexcept;

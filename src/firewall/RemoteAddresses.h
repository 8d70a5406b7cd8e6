#pragma once
#include <cstddef>

#include "addresses/IpFile.h"
#include "firewall/ComCalls.h"

// Grouping the address file's entries into rules. An empty entry carries no
// address and is passed over: an empty line would become an empty
// remote-address list, which the firewall reads as "any".

// The first entry from `from` on that carries an address, or entries.end().
AddressList::const_iterator NextAddress(const AddressList& entries, AddressList::const_iterator from);

// The remote-address text of the next group: the next `count` entries that
// carry an address, from `next` on, joined by ",", decoded from the ANSI code
// page straight into the automation string that goes to the firewall. Moves
// `next` to the first address after the group (or to entries.end()), also
// when the string cannot be made: memory running out is reported as
// "SysAllocString失败: " with E_OUTOFMEMORY and thrown as FirewallException,
// and a text beyond MostConvertedText characters throws TextTooLong
// (platform/AnsiText.h), never cut.
Bstr RemoteAddresses(const AddressList& entries, AddressList::const_iterator& next, std::size_t count);

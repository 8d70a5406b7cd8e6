#pragma once
#include <cstddef>
#include <string_view>

#include "addresses/IpFile.h"
#include "firewall/ComCalls.h"

// Grouping the address file's entries into rules. An entry that is empty or
// holds only spaces and tabs carries no address and is passed over: such a
// line would become an empty remote-address list, which the firewall reads as
// "any".

// True when the entry holds a byte other than a space or a tab.
inline bool CarriesAddress(std::string_view entry) noexcept
{
    for (const char byte : entry)
        if (byte != ' ' && byte != '\t') return true;
    return false;
}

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

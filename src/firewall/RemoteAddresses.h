#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "addresses/IpFile.h"
#include "firewall/ComCalls.h"

// Grouping the address file's entries into rules. An entry carries the text
// before its comment: a line whose first character other than a space or a
// tab is '#' or ';' is a comment, and an entry followed by spaces or tabs and
// then '#' or ';' loses them and the rest of its line (the forms of published
// drop lists and netsets: "# header", "1.10.16.0/20 ; SBL256894"). An entry
// that is empty, holds only spaces and tabs or only a comment carries no
// address and is passed over: such a line would become an empty
// remote-address list, which the firewall reads as "any". Blanks before an
// entry, or after it without a comment, stay: the firewall refuses them. In
// code page 936, as in UTF-8, no byte of a double-byte character is a blank,
// '#' or ';'.

inline bool IsBlank(char byte) noexcept { return byte == ' ' || byte == '\t'; }
inline bool IsCommentMark(char byte) noexcept { return byte == '#' || byte == ';'; }

// True when one of the eight bytes at bytes is a comment mark: each byte
// compared at once, as a 64-bit word (a byte equal to the mark leaves a zero
// byte, which the word's subtraction finds without a false one).
inline bool HasCommentMarkIn8(const char* bytes) noexcept
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
    const std::uint64_t hash = word ^ (Ones * '#'), semicolon = word ^ (Ones * ';');
    return (((hash - Ones) & ~hash) | ((semicolon - Ones) & ~semicolon)) & Highs;
}

// The address text an entry carries: the entry without its comment, or empty.
inline std::string_view AddressOf(std::string_view entry) noexcept
{
    std::size_t first = 0;
    while (first < entry.size() && IsBlank(entry[first])) ++first;
    if (first == entry.size() || IsCommentMark(entry[first])) return {};
    for (std::size_t at = first + 1; at < entry.size(); ++at) {
        // Eight bytes at a time while none is a mark.
        while (entry.size() - at >= 8 && !HasCommentMarkIn8(entry.data() + at)) at += 8;
        if (at == entry.size()) break;
        if (!IsCommentMark(entry[at]) || !IsBlank(entry[at - 1])) continue;
        std::size_t end = at - 1;
        while (IsBlank(entry[end - 1])) --end;  // stops after entry[first], not a blank
        return entry.substr(0, end);
    }
    return entry;
}

// True when the entry carries an address.
inline bool CarriesAddress(std::string_view entry) noexcept { return !AddressOf(entry).empty(); }

// The first entry from `from` on that carries an address, or entries.end().
AddressList::const_iterator NextAddress(const AddressList& entries, AddressList::const_iterator from);

// The remote-address text of the next group: the addresses of the next
// `count` entries that carry one, from `next` on, joined by ",", decoded from the ANSI code
// page straight into the automation string that goes to the firewall. Moves
// `next` to the first address after the group (or to entries.end()), also
// when the string cannot be made: memory running out is reported as
// "SysAllocString失败: " with E_OUTOFMEMORY and thrown as FirewallException,
// and a text beyond MostConvertedText characters throws TextTooLong
// (platform/AnsiText.h), never cut.
Bstr RemoteAddresses(const AddressList& entries, AddressList::const_iterator& next, std::size_t count);

// More bytes than any item (the text between two commas) of a remote-address
// list that the firewall takes: the longest of its forms, a range of two IPv6
// addresses each written with an IPv4 tail, has 91 characters, and a
// character is at least one byte in every ANSI code page.
inline constexpr std::size_t BeyondAnyAddress = 4096;

// The most items a remote-address list holds that the firewall takes.
inline constexpr std::size_t MostItemsTaken = 10000;

// The text to try a group with before it is added, so that a line that
// cannot be an address, or a group of more items than a rule takes, is never
// made into wide text at its full size (one of 100 MB would be 400 MB on
// Linux): RemoteAddresses's text, but when the group has an item longer than
// BeyondAnyAddress bytes, or more than MostItemsTaken items, only its first
// bytes, and cut set: up to BeyondAnyAddress + 1 bytes into the first such
// item, or its first MostItemsTaken + 1 items, whichever ends first. Such a
// text holds an item no firewall takes, or more items than it takes, as the
// whole does; a caller whose firewall takes it all the same tries the whole
// text. Moves next and throws as RemoteAddresses does, TextTooLong when the
// whole text would be too long. With everyAddress, also sets it to whether an
// entry of the group stands for every address by its text
// (StandsForEveryAddress, EveryAddress.h), found in the same walk over the
// group's entries; it is set before TextTooLong is thrown.
Bstr TrialAddresses(const AddressList& entries, AddressList::const_iterator& next, std::size_t count, bool& cut,
                    bool* everyAddress = nullptr);

#include "standin/RuleValidation.h"

#include "standin/RuleRecord.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

constexpr std::size_t MaxRemoteAddressItems = 10000;

bool EqualsIgnoringCase(std::wstring_view text, std::wstring_view word)
{
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
        if (lower(text[i]) != lower(word[i])) return false;
    }
    return true;
}

bool IsKeyword(std::wstring_view text, std::initializer_list<std::wstring_view> keywords)
{
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](std::wstring_view keyword) { return EqualsIgnoringCase(text, keyword); });
}

// Calls visit for each comma-separated item; false as soon as one is refused.
template <class Visit>
bool EachItem(std::wstring_view list, Visit visit)
{
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(L',', start);
        if (!visit(list.substr(start, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start)))
            return false;
        if (comma == std::wstring_view::npos) return true;
        start = comma + 1;
    }
}

std::optional<unsigned long> Decimal(std::wstring_view text, unsigned long highest)
{
    if (text.empty() || text.size() > 10) return std::nullopt;
    unsigned long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
    }
    if (value > highest) return std::nullopt;
    return value;
}

// The local-port keywords. Which direction takes them is what the firewall's
// own page on a rule's protocols and ports says ("Firewall Rule Properties
// Page: Protocols and Ports Tab", Windows 7 and Windows Server 2008 R2,
// https://technet.microsoft.com/en-us/library/dd421720(v=ws.10).aspx): RPC
// Endpoint Mapper (RPC-EPMap), RPC Dynamic Ports (RPC), IPHTTPS and Edge
// Traversal (Teredo) are each offered for inbound rules only. The INetFwRule
// page (netfw.h) names "RPC" as a value LocalPorts accepts.
bool IsPortKeyword(std::wstring_view item) { return IsKeyword(item, {L"RPC", L"RPC-EPMap", L"Teredo", L"IPHTTPS"}); }

bool IsValidPortItem(std::wstring_view item)
{
    if (item == L"*" || IsPortKeyword(item)) return true;
    const std::size_t dash = item.find(L'-');
    if (dash == std::wstring_view::npos) return Decimal(item, 65535).has_value();
    const auto low = Decimal(item.substr(0, dash), 65535);
    const auto high = Decimal(item.substr(dash + 1), 65535);
    return low && high && *low <= *high;
}

// The keywords a remote address may be, each as the firewall writes it.
constexpr std::wstring_view AddressKeywords[] = {L"Defaultgateway", L"DHCP", L"DNS", L"WINS", L"LocalSubnet"};

enum class Family { V4, V6 };

struct Address {
    Family family = Family::V4;
    std::array<unsigned char, 16> bytes{};  // network order; IPv4 uses the first 4
    std::size_t size() const { return family == Family::V4 ? 4 : 16; }
};

// The address parsers below accept exactly what glibc's inet_pton accepts,
// which is what the firewall's own parser takes for these forms. A character
// outside ASCII (a UTF-16 surrogate, a full-width digit) is never part of an
// address.
//
// A list of 10,000 addresses is checked in one pass over the text, with no
// copy and no allocation: each Read function below reads one form at p,
// not beyond end, and gives the position after it, or nullptr when the text
// at p is not that form.

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Each ASCII character's value as a hex digit, -1 for any other: a look-up
// costs less than telling digits from letters, which come in no order.
constexpr std::array<signed char, 128> HexValues = [] {
    std::array<signed char, 128> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) values['a' + i] = values['A' + i] = static_cast<signed char>(10 + i);
    return values;
}();

int HexDigit(wchar_t c) { return static_cast<std::uint32_t>(c) < HexValues.size() ? HexValues[c] : -1; }

// A character an address may hold: a hex digit, '.' or ':'. An address is
// the whole run of such characters, not a part of it.
bool IsAddressCharacter(wchar_t c) { return HexDigit(c) >= 0 || c == L'.' || c == L':'; }

// True when the run of address characters ends at p.
bool RunEnds(const wchar_t* p, const wchar_t* end) { return p == end || !IsAddressCharacter(*p); }

// Four decimal parts 0-255, separated by dots; a part longer than one digit
// has no leading zero. What follows is the caller's to check.
const wchar_t* ReadIpv4(const wchar_t* p, const wchar_t* end, unsigned char* bytes)
{
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (p == end || *p++ != L'.')) return nullptr;
        if (p == end || !IsDigit(*p)) return nullptr;
        unsigned value = static_cast<unsigned>(*p++ - L'0');
        // A part that starts with 0 is that 0 alone.
        while (value != 0 && p != end && IsDigit(*p)) {
            value = value * 10 + static_cast<unsigned>(*p++ - L'0');
            if (value > 255) return nullptr;
        }
        bytes[part] = static_cast<unsigned char>(value);
    }
    return p;
}

// Eight groups of one to four hex digits separated by colons; one "::" stands
// for one or more zero groups; the last 32 bits may be written as an IPv4
// address. Reads the whole run of address characters at p.
const wchar_t* ReadIpv6(const wchar_t* p, const wchar_t* end, unsigned char* bytes)
{
    std::array<unsigned char, 16> parsed{};
    std::size_t filled = 0;                   // bytes written to parsed
    std::optional<std::size_t> gap;           // where "::" stands
    if (p == end) return nullptr;
    // A leading colon must be the first of "::".
    if (*p == L':') {
        if (p + 1 == end || p[1] != L':') return nullptr;
        ++p;
    }
    const wchar_t* groupStart = p;
    std::size_t digits = 0;
    unsigned value = 0;
    bool ipv4Tail = false;
    for (; p != end; ++p) {
        const wchar_t c = *p;
        if (const int digit = HexDigit(c); digit >= 0) {
            if (digits == 4) return nullptr;
            value = value << 4 | static_cast<unsigned>(digit);
            ++digits;
            continue;
        }
        if (c == L':') {
            groupStart = p + 1;
            if (digits == 0) {
                if (gap) return nullptr;
                gap = filled;
                continue;
            }
            if (RunEnds(p + 1, end) || filled + 2 > parsed.size()) return nullptr;
            parsed[filled++] = static_cast<unsigned char>(value >> 8);
            parsed[filled++] = static_cast<unsigned char>(value & 0xFF);
            digits = 0;
            value = 0;
            continue;
        }
        if (c != L'.') break;  // the run ends
        // The IPv4 address must be the rest of the run.
        const wchar_t* const tailEnd = filled + 4 <= parsed.size() ? ReadIpv4(groupStart, end, &parsed[filled]) : nullptr;
        if (tailEnd == nullptr || !RunEnds(tailEnd, end)) return nullptr;
        p = tailEnd;
        filled += 4;
        ipv4Tail = true;
        break;
    }
    if (!ipv4Tail && digits > 0) {
        if (filled + 2 > parsed.size()) return nullptr;
        parsed[filled++] = static_cast<unsigned char>(value >> 8);
        parsed[filled++] = static_cast<unsigned char>(value & 0xFF);
    }
    if (gap) {
        // "::" stands for at least one group.
        if (filled == parsed.size()) return nullptr;
        const std::size_t after = filled - *gap;
        std::copy_backward(parsed.begin() + static_cast<std::ptrdiff_t>(*gap),
                           parsed.begin() + static_cast<std::ptrdiff_t>(filled), parsed.end());
        std::fill(parsed.begin() + static_cast<std::ptrdiff_t>(*gap),
                  parsed.end() - static_cast<std::ptrdiff_t>(after), 0);
        filled = parsed.size();
    }
    if (filled != parsed.size()) return nullptr;
    std::copy(parsed.begin(), parsed.end(), bytes);
    return p;
}

// An IPv4 or IPv6 address: the whole run of address characters at p.
const wchar_t* ReadAddress(const wchar_t* p, const wchar_t* end, Address& address)
{
    // Most are IPv4, read in one pass; a run that goes on after one is not one.
    if (const wchar_t* after = ReadIpv4(p, end, address.bytes.data()); after != nullptr && RunEnds(after, end)) {
        address.family = Family::V4;
        return after;
    }
    address.family = Family::V6;
    return ReadIpv6(p, end, address.bytes.data());
}

// The whole text as one address.
std::optional<Address> ParseAddress(std::wstring_view text)
{
    Address address;
    const wchar_t* const end = text.data() + text.size();
    if (ReadAddress(text.data(), end, address) != end) return std::nullopt;
    return address;
}

// A mask is ones followed by zeros.
bool IsContiguousMask(const Address& mask)
{
    bool zeroSeen = false;
    for (std::size_t i = 0; i < mask.size(); ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = (mask.bytes[i] >> bit) & 1;
            if (one && zeroSeen) return false;
            if (!one) zeroSeen = true;
        }
    return true;
}

bool AtItemEnd(const wchar_t* p, const wchar_t* end) { return p == end || *p == L','; }

const wchar_t* ItemEnd(const wchar_t* p, const wchar_t* end)
{
    while (!AtItemEnd(p, end)) ++p;
    return p;
}

// After "address/", up to the item's end: a prefix length (IPv4 also a
// dotted mask).
const wchar_t* ReadPrefix(const wchar_t* p, const wchar_t* end, const Address& address)
{
    const wchar_t* const itemEnd = ItemEnd(p, end);
    const std::wstring_view suffix(p, static_cast<std::size_t>(itemEnd - p));
    if (Decimal(suffix, address.family == Family::V4 ? 32 : 128)) return itemEnd;
    if (address.family != Family::V4) return nullptr;
    const auto mask = ParseAddress(suffix);
    return mask && mask->family == Family::V4 && IsContiguousMask(*mask) ? itemEnd : nullptr;
}

// An address alone, with /prefix or /mask, or a range start-end of one
// family with start not above end; up to the item's end.
const wchar_t* ReadAddressForm(const wchar_t* p, const wchar_t* end)
{
    Address first;
    p = ReadAddress(p, end, first);
    if (p == nullptr || AtItemEnd(p, end)) return p;
    const wchar_t separator = *p++;
    if (separator == L'/') return ReadPrefix(p, end, first);
    if (separator != L'-') return nullptr;
    Address last;
    p = ReadAddress(p, end, last);
    if (p == nullptr || !AtItemEnd(p, end) || last.family != first.family ||
        std::memcmp(first.bytes.data(), last.bytes.data(), first.size()) > 0)
        return nullptr;
    return p;
}

// One item of a remote-address list, up to the comma after it or the end.
const wchar_t* ReadAddressItem(const wchar_t* p, const wchar_t* end)
{
    if (const wchar_t* after = ReadAddressForm(p, end); after != nullptr) return after;
    const wchar_t* const itemEnd = ItemEnd(p, end);
    const std::wstring_view item(p, static_cast<std::size_t>(itemEnd - p));
    for (std::wstring_view keyword : AddressKeywords)
        if (EqualsIgnoringCase(item, keyword)) return itemEnd;
    return nullptr;
}

bool IsValidAddressItem(std::wstring_view item)
{
    const wchar_t* const end = item.data() + item.size();
    return ReadAddressItem(item.data(), end) == end;
}

std::wstring Ipv4Text(const unsigned char* bytes)
{
    std::wstring text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) text += L'.';
        text += std::to_wstring(bytes[i]);
    }
    return text;
}

// Lower-case hex groups without leading zeros; the longest run of two or
// more zero groups (the first of equal runs) written as "::".
std::wstring Ipv6Text(const unsigned char* bytes)
{
    std::array<unsigned, 8> groups{};
    for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(bytes[2 * i]) << 8 | bytes[2 * i + 1];
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        if (j - i > runLength && j - i >= 2) {
            runStart = i;
            runLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::wstring text;
    constexpr wchar_t Digits[] = L"0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == runStart) {
            text += L"::";
            i += runLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != L':') text += L':';
        std::wstring group;
        for (unsigned value = groups[i]; value != 0 || group.empty(); value >>= 4) group.insert(0, 1, Digits[value & 0xF]);
        text += group;
    }
    return text;
}

std::wstring AddressText(const Address& address)
{
    return address.family == Family::V4 ? Ipv4Text(address.bytes.data()) : Ipv6Text(address.bytes.data());
}

// The dotted mask of an IPv4 prefix length.
std::wstring Ipv4Mask(unsigned long length)
{
    const std::uint32_t mask = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
    const unsigned char bytes[4] = {static_cast<unsigned char>(mask >> 24), static_cast<unsigned char>(mask >> 16),
                                    static_cast<unsigned char>(mask >> 8), static_cast<unsigned char>(mask)};
    return Ipv4Text(bytes);
}

// One item in its normal form; an item that is not valid stays as it is.
std::wstring NormalAddressItem(std::wstring_view item)
{
    for (std::wstring_view keyword : AddressKeywords)
        if (EqualsIgnoringCase(item, keyword)) return std::wstring(keyword);
    if (!IsValidAddressItem(item)) return std::wstring(item);

    if (const std::size_t slash = item.find(L'/'); slash != std::wstring_view::npos) {
        const Address address = *ParseAddress(item.substr(0, slash));
        const std::wstring_view suffix = item.substr(slash + 1);
        if (address.family == Family::V6) return AddressText(address) + L"/" + std::to_wstring(*Decimal(suffix, 128));
        if (const auto length = Decimal(suffix, 32)) return AddressText(address) + L"/" + Ipv4Mask(*length);
        return AddressText(address) + L"/" + AddressText(*ParseAddress(suffix));
    }
    if (const std::size_t dash = item.find(L'-'); dash != std::wstring_view::npos)
        return AddressText(*ParseAddress(item.substr(0, dash))) + L"-" +
               AddressText(*ParseAddress(item.substr(dash + 1)));
    const Address address = *ParseAddress(item);
    return address.family == Family::V4 ? AddressText(address) + L"/255.255.255.255" : AddressText(address);
}

}  // namespace

std::wstring NormalRemoteAddresses(std::wstring_view addresses)
{
    if (addresses.empty() || addresses == L"*") return L"*";
    std::wstring normal;
    EachItem(addresses, [&](std::wstring_view item) {
        if (!normal.empty()) normal += L',';
        normal += NormalAddressItem(item);
        return true;
    });
    return normal;
}

bool IsValidRuleName(std::wstring_view name) { return !name.empty() && name.find(L'|') == std::wstring_view::npos; }

bool IsValidDirection(LONG direction) { return direction == NET_FW_RULE_DIR_IN || direction == NET_FW_RULE_DIR_OUT; }

bool IsValidAction(LONG action) { return action == NET_FW_ACTION_BLOCK || action == NET_FW_ACTION_ALLOW; }

bool IsValidProtocol(LONG protocol) { return protocol >= 0 && protocol <= AnyProtocol; }

bool ProtocolHasPorts(LONG protocol)
{
    return protocol == NET_FW_IP_PROTOCOL_TCP || protocol == NET_FW_IP_PROTOCOL_UDP;
}

bool IsValidProfiles(LONG profiles)
{
    constexpr LONG Known = NET_FW_PROFILE2_DOMAIN | NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC;
    return profiles == NET_FW_PROFILE2_ALL || (profiles > 0 && (profiles & ~Known) == 0);
}

bool IsValidLocalPorts(std::wstring_view ports) { return EachItem(ports, IsValidPortItem); }

bool IsValidRemotePorts(std::wstring_view ports)
{
    return EachItem(ports, [](std::wstring_view item) { return !IsPortKeyword(item) && IsValidPortItem(item); });
}

bool IsValidLocalAddresses(std::wstring_view addresses) { return IsValidRemoteAddresses(addresses); }

std::wstring NormalLocalAddresses(std::wstring_view addresses) { return NormalRemoteAddresses(addresses); }

bool PortsFitDirection(std::wstring_view ports, LONG direction)
{
    return direction == NET_FW_RULE_DIR_IN || EachItem(ports, [](std::wstring_view item) { return !IsPortKeyword(item); });
}

bool IsValidRemoteAddresses(std::wstring_view addresses)
{
    if (addresses.empty() || addresses == L"*") return true;
    const wchar_t* p = addresses.data();
    const wchar_t* const end = p + addresses.size();
    for (std::size_t items = 1; items <= MaxRemoteAddressItems; ++items) {
        p = ReadAddressItem(p, end);
        if (p == nullptr) return false;
        if (p == end) return true;
        ++p;  // the comma
    }
    return false;
}

bool IsValidInterfaceTypes(std::wstring_view types)
{
    if (EqualsIgnoringCase(types, L"All")) return true;
    return EachItem(types, [](std::wstring_view item) { return IsKeyword(item, {L"RemoteAccess", L"Wireless", L"Lan"}); });
}

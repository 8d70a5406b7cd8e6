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

// Ten digits at most, in 64 bits: a long is 32 bits on Windows, where ten
// digits would wrap (4294967304 would be read as 8).
std::optional<std::uint64_t> Decimal(std::wstring_view text, std::uint64_t highest)
{
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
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

// The value of a decimal digit, or more than 9 for any other character.
unsigned DigitValue(wchar_t c) { return static_cast<unsigned>(c) - L'0'; }

// Four decimal parts 0-255, separated by dots; a part longer than one digit
// has no leading zero. What follows is the caller's to check.
const wchar_t* ReadIpv4(const wchar_t* p, const wchar_t* end, unsigned char* bytes)
{
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (p == end || *p++ != L'.')) return nullptr;
        if (p == end) return nullptr;
        unsigned value = DigitValue(*p++);
        if (value > 9) return nullptr;
        // A part that starts with 0 is that 0 alone; any other has at most
        // three digits.
        if (value != 0) {
            for (int more = 0; more < 2 && p != end && DigitValue(*p) <= 9; ++more) value = value * 10 + DigitValue(*p++);
            if (value > 255 || (p != end && DigitValue(*p) <= 9)) return nullptr;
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

// What one item of an address list is, as read: the form, and what the
// normal form is written from.
enum class ItemForm { Keyword, Address, Prefix, Mask, Range };

struct AddressItem {
    ItemForm form = ItemForm::Address;
    Address first;                      // the address; a prefix's or mask's address; a range's start
    Address last;                       // a range's end
    const wchar_t* firstEnd = nullptr;  // where the text of first ends
    unsigned prefix = 0;                // a prefix length
    std::size_t keyword = 0;            // AddressKeywords[keyword]
};

bool AtItemEnd(const wchar_t* p, const wchar_t* end) { return p == end || *p == L','; }

const wchar_t* ItemEnd(const wchar_t* p, const wchar_t* end)
{
    while (!AtItemEnd(p, end)) ++p;
    return p;
}

// A mask is ones followed by zeros: its complement, the host bits, is then
// a run of ones at the bottom, which adding one clears.
bool IsContiguousMask(const unsigned char* bytes)
{
    const std::uint32_t mask = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                               std::uint32_t{bytes[2]} << 8 | bytes[3];
    const std::uint32_t hostBits = ~mask;
    return (hostBits & (hostBits + 1)) == 0;
}

// After "address/", up to the item's end: a prefix length (IPv4 also a
// dotted mask).
const wchar_t* ReadPrefix(const wchar_t* p, const wchar_t* end, AddressItem& item)
{
    const wchar_t* const itemEnd = ItemEnd(p, end);
    const std::wstring_view suffix(p, static_cast<std::size_t>(itemEnd - p));
    if (const auto length = Decimal(suffix, item.first.family == Family::V4 ? 32 : 128)) {
        item.form = ItemForm::Prefix;
        item.prefix = static_cast<unsigned>(*length);
        return itemEnd;
    }
    if (item.first.family != Family::V4) return nullptr;
    // A mask is an IPv4 address and the whole rest of the item.
    unsigned char mask[4];
    if (ReadIpv4(p, itemEnd, mask) != itemEnd || !IsContiguousMask(mask)) return nullptr;
    item.form = ItemForm::Mask;
    return itemEnd;
}

// An address alone, with /prefix or /mask, or a range start-end of one
// family with start not above end; up to the item's end.
const wchar_t* ReadAddressForm(const wchar_t* p, const wchar_t* end, AddressItem& item)
{
    p = ReadAddress(p, end, item.first);
    item.firstEnd = p;
    item.form = ItemForm::Address;
    if (p == nullptr || AtItemEnd(p, end)) return p;
    const wchar_t separator = *p++;
    if (separator == L'/') return ReadPrefix(p, end, item);
    if (separator != L'-') return nullptr;
    p = ReadAddress(p, end, item.last);
    if (p == nullptr || !AtItemEnd(p, end) || item.last.family != item.first.family ||
        std::memcmp(item.first.bytes.data(), item.last.bytes.data(), item.first.size()) > 0)
        return nullptr;
    item.form = ItemForm::Range;
    return p;
}

// One item of a remote-address list, up to the comma after it or the end.
const wchar_t* ReadAddressItem(const wchar_t* p, const wchar_t* end, AddressItem& item)
{
    if (const wchar_t* after = ReadAddressForm(p, end, item); after != nullptr) return after;
    const wchar_t* const itemEnd = ItemEnd(p, end);
    const std::wstring_view text(p, static_cast<std::size_t>(itemEnd - p));
    for (std::size_t i = 0; i < std::size(AddressKeywords); ++i)
        if (EqualsIgnoringCase(text, AddressKeywords[i])) {
            item.form = ItemForm::Keyword;
            item.keyword = i;
            return itemEnd;
        }
    return nullptr;
}

// The normal form is written by hand into a buffer sized beforehand; each
// Write function writes at out and gives the position after what it wrote.

constexpr wchar_t* WriteDecimal(unsigned value, wchar_t* out)
{
    if (value >= 100) *out++ = static_cast<wchar_t>(L'0' + value / 100);
    if (value >= 10) *out++ = static_cast<wchar_t>(L'0' + value / 10 % 10);
    *out++ = static_cast<wchar_t>(L'0' + value % 10);
    return out;
}

// The dotted mask of each IPv4 prefix length, 0 to 32.
struct MaskText {
    std::array<wchar_t, 15> characters{};
    std::size_t size = 0;
};

constexpr std::array<MaskText, 33> PrefixMasks = [] {
    std::array<MaskText, 33> masks{};
    for (unsigned length = 0; length <= 32; ++length) {
        const std::uint32_t mask = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
        wchar_t* const start = masks[length].characters.data();
        wchar_t* out = start;
        for (int shift = 24; shift >= 0; shift -= 8) {
            if (shift != 24) *out++ = L'.';
            out = WriteDecimal(mask >> shift & 0xFF, out);
        }
        masks[length].size = static_cast<std::size_t>(out - start);
    }
    return masks;
}();

wchar_t* WriteText(std::wstring_view text, wchar_t* out) { return std::copy(text.begin(), text.end(), out); }

// Lower-case hex groups without leading zeros; the longest run of two or
// more zero groups (the first of equal runs) written as "::".
wchar_t* WriteIpv6(const unsigned char* bytes, wchar_t* out)
{
    unsigned groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(bytes[2 * i]) << 8 | bytes[2 * i + 1];
    int runStart = -1, runLength = 1;  // a run must be longer than this
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j;
    }
    constexpr wchar_t Digits[] = L"0123456789abcdef";
    wchar_t* const start = out;
    for (int i = 0; i < 8; ++i) {
        if (i == runStart) {
            *out++ = L':';
            *out++ = L':';
            i += runLength - 1;
            continue;
        }
        if (out != start && out[-1] != L':') *out++ = L':';
        const unsigned group = groups[i];
        for (int shift = group >= 0x1000 ? 12 : group >= 0x100 ? 8 : group >= 0x10 ? 4 : 0; shift >= 0; shift -= 4)
            *out++ = Digits[group >> shift & 0xF];
    }
    return out;
}

// The most an item's normal form is longer than its text: an IPv4 address
// alone gains "/255.255.255.255"; a prefix length written as its mask gains
// less; a keyword, a mask, an IPv4 range and an item that is not valid gain
// nothing.
constexpr std::size_t MaxItemGrowth = 16;
// The longest normal form of an IPv6 item: a range of two full addresses
// (a prefix adds at most "/128" to one).
constexpr std::size_t MaxIpv6Item = 2 * 39 + 1;

constexpr std::wstring_view SingleIpv4Mask = L"/255.255.255.255";

// An IPv4 address is written as it was given (ReadIpv4 reads only its
// shortest decimal spelling), so an IPv4 item is its own text with a
// prefix length as a mask or the single address's mask added.
wchar_t* WriteIpv4Item(const AddressItem& item, const wchar_t* text, const wchar_t* textEnd, wchar_t* out)
{
    switch (item.form) {
    case ItemForm::Address:
        out = std::copy(text, textEnd, out);
        return WriteText(SingleIpv4Mask, out);
    case ItemForm::Prefix: {
        out = std::copy(text, item.firstEnd + 1, out);  // the address and '/'
        const MaskText& mask = PrefixMasks[item.prefix];
        return std::copy(mask.characters.data(), mask.characters.data() + mask.size, out);
    }
    default:  // a mask or a range
        return std::copy(text, textEnd, out);
    }
}

wchar_t* WriteIpv6Item(const AddressItem& item, wchar_t* out)
{
    out = WriteIpv6(item.first.bytes.data(), out);
    if (item.form == ItemForm::Prefix) {
        *out++ = L'/';
        return WriteDecimal(item.prefix, out);
    }
    if (item.form == ItemForm::Range) {
        *out++ = L'-';
        return WriteIpv6(item.last.bytes.data(), out);
    }
    return out;
}

// The normal form of addresses into normal. With Valid, only of a text
// IsValidRemoteAddresses accepts: false, and normal left as it is, for any
// other. Without, an item that is not valid is written as it is, and empty
// items before the first other one are left out.
template <bool Valid>
bool FormRemoteAddresses(std::wstring_view addresses, std::wstring& normal)
{
    if (addresses.empty() || addresses == L"*") {
        normal = L"*";
        return true;
    }
    const wchar_t* p = addresses.data();
    const wchar_t* const end = p + addresses.size();
    std::size_t items = 1;
    for (const wchar_t c : addresses) items += c == L',';
    if (Valid && items > MaxRemoteAddressItems) return false;
    // One allocation: each item's text and what its form may add.
    std::wstring formed(addresses.size() + items * MaxItemGrowth, L'\0');
    wchar_t* out = formed.data();
    // Empty items before the first that is not are left out, commas and all.
    if (!Valid)
        while (p != end && *p == L',') ++p;
    for (;;) {
        const wchar_t* const text = p;
        AddressItem item;
        if (const wchar_t* after = ReadAddressItem(p, end, item); after == nullptr) {
            if (Valid) return false;
            // Not valid (put in the store by another program): as it is.
            p = ItemEnd(p, end);
            out = std::copy(text, p, out);
        } else if (item.form == ItemForm::Keyword) {
            p = after;
            out = WriteText(AddressKeywords[item.keyword], out);
        } else if (item.first.family == Family::V4) {
            p = after;
            out = WriteIpv4Item(item, text, p, out);
        } else {
            // An IPv6 address's form is at most one character longer than
            // its text (a "::" for one zero group becomes ":0:"), well
            // within an item's share; it is written aside and the buffer
            // grows should it ever not fit, so that no count of ours keeps
            // the buffer safe.
            wchar_t written[MaxIpv6Item + 4];
            const std::size_t size = static_cast<std::size_t>(WriteIpv6Item(item, written) - written);
            const std::size_t share = static_cast<std::size_t>(after - text) + MaxItemGrowth;
            if (size > share) {
                const auto used = static_cast<std::size_t>(out - formed.data());
                formed.resize(formed.size() + size - share);
                out = formed.data() + used;
            }
            p = after;
            out = std::copy(written, written + size, out);
        }
        if (p == end) break;
        *out++ = L',';
        ++p;
    }
    formed.resize(static_cast<std::size_t>(out - formed.data()));
    normal = std::move(formed);
    return true;
}

}  // namespace

std::wstring NormalRemoteAddresses(std::wstring_view addresses)
{
    std::wstring normal;
    FormRemoteAddresses<false>(addresses, normal);
    return normal;
}

bool ValidRemoteAddressesForm(std::wstring_view addresses, std::wstring& normal)
{
    return FormRemoteAddresses<true>(addresses, normal);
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
        AddressItem item;
        p = ReadAddressItem(p, end, item);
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

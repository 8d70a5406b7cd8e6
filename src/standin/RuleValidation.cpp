#include "standin/RuleValidation.h"

#include <arpa/inet.h>

#include <algorithm>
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

bool IsValidPortItem(std::wstring_view item)
{
    if (item == L"*" || IsKeyword(item, {L"RPC", L"RPC-EPMap", L"Teredo", L"IPHTTPS"})) return true;
    const std::size_t dash = item.find(L'-');
    if (dash == std::wstring_view::npos) return Decimal(item, 65535).has_value();
    const auto low = Decimal(item.substr(0, dash), 65535);
    const auto high = Decimal(item.substr(dash + 1), 65535);
    return low && high && *low <= *high;
}

struct Address {
    int family = 0;  // AF_INET or AF_INET6
    std::array<unsigned char, 16> bytes{};  // network order; IPv4 uses the first 4
    std::size_t size() const { return family == AF_INET ? 4 : 16; }
};

// inet_pton wants a NUL-terminated narrow text: anything outside printable
// ASCII (an embedded NUL above all) is refused before it gets there.
std::optional<std::string> AsciiText(std::wstring_view text)
{
    if (text.empty() || text.size() > 64) return std::nullopt;
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) {
        if (c <= L' ' || c > L'~') return std::nullopt;
        narrow += static_cast<char>(c);
    }
    return narrow;
}

std::optional<Address> ParseAddress(std::wstring_view text)
{
    const auto narrow = AsciiText(text);
    if (!narrow) return std::nullopt;
    Address address;
    for (int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, narrow->c_str(), address.bytes.data()) == 1) {
            address.family = family;
            return address;
        }
    }
    return std::nullopt;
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

bool IsValidAddressItem(std::wstring_view item)
{
    if (IsKeyword(item, {L"Defaultgateway", L"DHCP", L"DNS", L"WINS", L"LocalSubnet"})) return true;

    if (const std::size_t slash = item.find(L'/'); slash != std::wstring_view::npos) {
        const auto address = ParseAddress(item.substr(0, slash));
        if (!address) return false;
        const std::wstring_view suffix = item.substr(slash + 1);
        if (Decimal(suffix, address->family == AF_INET ? 32 : 128)) return true;
        if (address->family != AF_INET) return false;
        const auto mask = ParseAddress(suffix);
        return mask && mask->family == AF_INET && IsContiguousMask(*mask);
    }

    // IPv6 addresses hold no '-', so the first dash splits a range.
    if (const std::size_t dash = item.find(L'-'); dash != std::wstring_view::npos) {
        const auto start = ParseAddress(item.substr(0, dash));
        const auto end = ParseAddress(item.substr(dash + 1));
        if (!start || !end || start->family != end->family) return false;
        return std::memcmp(start->bytes.data(), end->bytes.data(), start->size()) <= 0;
    }

    return ParseAddress(item).has_value();
}

}  // namespace

bool IsValidRuleName(std::wstring_view name) { return !name.empty() && name.find(L'|') == std::wstring_view::npos; }

bool IsValidDirection(LONG direction) { return direction == NET_FW_RULE_DIR_IN || direction == NET_FW_RULE_DIR_OUT; }

bool IsValidAction(LONG action) { return action == NET_FW_ACTION_BLOCK || action == NET_FW_ACTION_ALLOW; }

bool IsValidProtocol(LONG protocol) { return protocol >= 0 && protocol <= NET_FW_IP_PROTOCOL_ANY; }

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

bool IsValidRemoteAddresses(std::wstring_view addresses)
{
    if (addresses.empty() || addresses == L"*") return true;
    if (static_cast<std::size_t>(std::count(addresses.begin(), addresses.end(), L',')) >= MaxRemoteAddressItems)
        return false;
    return EachItem(addresses, IsValidAddressItem);
}

bool IsValidInterfaceTypes(std::wstring_view types)
{
    if (EqualsIgnoringCase(types, L"All")) return true;
    return EachItem(types, [](std::wstring_view item) { return IsKeyword(item, {L"RemoteAccess", L"Wireless", L"Lan"}); });
}

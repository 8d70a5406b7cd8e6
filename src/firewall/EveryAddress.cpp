#include "firewall/EveryAddress.h"

#include <array>
#include <cstddef>
#include <optional>

namespace {

// An address as its bytes: 4 for IPv4, 16 for IPv6.
struct Address {
    std::array<unsigned char, 16> bytes{};
    std::size_t size = 0;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigits(std::string_view text)
{
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Four decimal parts 0-255 (leading zeros taken: an entry the firewall
// refuses anyway may be named for what it means).
bool ReadIpv4(std::string_view text, unsigned char* bytes)
{
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return false;
        const std::string_view digits = text.substr(0, dot);
        if (!IsDigits(digits) || digits.size() > 3) return false;
        unsigned value = 0;
        for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return false;
        bytes[part] = static_cast<unsigned char>(value);
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return true;
}

// Eight groups of hex digits; one "::" for one or more zero groups; the last
// 32 bits may be an IPv4 address.
bool ReadIpv6(std::string_view text, unsigned char* bytes)
{
    std::array<unsigned char, 16> head{}, tail{};
    std::size_t headSize = 0, tailSize = 0;
    const std::size_t gap = text.find("::");
    const bool hasGap = gap != std::string_view::npos;
    const auto readGroups = [](std::string_view part, std::array<unsigned char, 16>& out, std::size_t& size) {
        if (part.empty()) return true;
        for (;;) {
            const std::size_t colon = part.find(':');
            const std::string_view group = part.substr(0, colon);
            if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
                if (size + 4 > out.size() || !ReadIpv4(group, &out[size])) return false;
                size += 4;
                return true;
            }
            if (group.empty() || group.size() > 4 || size + 2 > out.size()) return false;
            unsigned value = 0;
            for (const char c : group) {
                const int digit = HexDigit(c);
                if (digit < 0) return false;
                value = value << 4 | static_cast<unsigned>(digit);
            }
            out[size++] = static_cast<unsigned char>(value >> 8);
            out[size++] = static_cast<unsigned char>(value & 0xFF);
            if (colon == std::string_view::npos) return true;
            part.remove_prefix(colon + 1);
        }
    };
    if (!hasGap) {
        if (!readGroups(text, head, headSize) || headSize != 16) return false;
    } else {
        if (text.find("::", gap + 1) != std::string_view::npos) return false;
        if (!readGroups(text.substr(0, gap), head, headSize) || !readGroups(text.substr(gap + 2), tail, tailSize) ||
            headSize + tailSize > 14)
            return false;
    }
    std::array<unsigned char, 16> all{};
    for (std::size_t i = 0; i < headSize; ++i) all[i] = head[i];
    for (std::size_t i = 0; i < tailSize; ++i) all[16 - tailSize + i] = tail[i];
    for (std::size_t i = 0; i < 16; ++i) bytes[i] = all[i];
    return true;
}

std::optional<Address> ParseAddress(std::string_view text)
{
    Address address;
    if (ReadIpv4(text, address.bytes.data())) {
        address.size = 4;
        return address;
    }
    if (text.find(':') != std::string_view::npos && ReadIpv6(text, address.bytes.data())) {
        address.size = 16;
        return address;
    }
    return std::nullopt;
}

bool AllBytesAre(const Address& address, unsigned char value)
{
    for (std::size_t i = 0; i < address.size; ++i)
        if (address.bytes[i] != value) return false;
    return true;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// False when the text cannot be an address of zero bytes: such an address
// is written with no digit but 0 (a part 0 or 00, a group 0 or 0000, "::").
bool MayBeZeros(std::string_view text) { return text.find_first_not_of("0.:") == std::string_view::npos; }

// A character of a text MayBeZeros takes.
bool IsZeroCharacter(char c) { return c == '0' || c == '.' || c == ':'; }

bool ItemStandsForEveryAddress(std::string_view item)
{
    if (item == "*" || EqualsIgnoringCase(item, "any")) return true;
    // Any other such item ends as a zero prefix length or mask does, or
    // begins as a range's lowest address does: with '0', '.' or ':'. Most
    // addresses are told from them by their ends alone.
    if (item.empty() || (!IsZeroCharacter(item.front()) && !IsZeroCharacter(item.back()))) return false;
    // What is after the address is looked at first: most items are refused
    // by it, without reading the address.
    if (const std::size_t slash = item.find('/'); slash != std::string_view::npos) {
        const std::string_view suffix = item.substr(slash + 1);
        const bool length = IsDigits(suffix);
        if (length && suffix.find_first_not_of('0') != std::string_view::npos) return false;
        if (!length && !MayBeZeros(suffix)) return false;
        const auto address = ParseAddress(item.substr(0, slash));
        if (!address) return false;
        if (length) return true;
        const auto mask = ParseAddress(suffix);
        return address->size == 4 && mask && mask->size == 4 && AllBytesAre(*mask, 0);
    }
    if (const std::size_t dash = item.find('-'); dash != std::string_view::npos) {
        if (!MayBeZeros(item.substr(0, dash))) return false;
        const auto first = ParseAddress(item.substr(0, dash));
        const auto last = ParseAddress(item.substr(dash + 1));
        return first && last && first->size == last->size && AllBytesAre(*first, 0) && AllBytesAre(*last, 0xFF);
    }
    return false;
}

}  // namespace

bool StandsForEveryAddress(std::string_view addresses) noexcept
{
    for (;;) {
        const std::size_t comma = addresses.find(',');
        if (ItemStandsForEveryAddress(addresses.substr(0, comma))) return true;
        if (comma == std::string_view::npos) return false;
        addresses.remove_prefix(comma + 1);
    }
}

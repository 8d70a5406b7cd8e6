#include "firewall/RemoteAddresses.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/AnsiText.h"

namespace {

// Writes entry to out a byte a character; false when it holds a byte outside
// ASCII, which only the code page can decode (out then holds no promise).
// ASCII is the same in every ANSI code page and in wide text.
bool WidenAscii(std::string_view entry, OLECHAR* out) noexcept
{
    unsigned seen = 0;
    for (std::size_t at = 0; at < entry.size(); ++at) {
        const auto byte = static_cast<unsigned char>(entry[at]);
        seen |= byte;
        out[at] = static_cast<OLECHAR>(byte);
    }
    return seen < 0x80;
}

// The group [from, end) with a byte outside ASCII: joined as bytes, then
// decoded as a whole.
Bstr DecodedGroup(AddressList::const_iterator from, AddressList::const_iterator end, std::size_t length)
{
    std::string text;
    text.reserve(length);
    for (; from != end; ++from) {
        const std::string_view entry = AddressOf(*from);
        if (entry.empty()) continue;
        if (!text.empty()) text += ',';
        text += entry;
    }
    return MakeBstr(DecodeAnsi(text));
}

}  // namespace

AddressList::const_iterator NextAddress(const AddressList& entries, AddressList::const_iterator from)
{
    while (from != entries.end() && !CarriesAddress(*from)) ++from;
    return from;
}

Bstr RemoteAddresses(const AddressList& entries, AddressList::const_iterator& next, std::size_t count)
{
    // Measure first, so that the string is made once, at its length. The
    // first entries found on the way are kept, so that filling the string
    // need not look for them again; only a larger group is walked twice.
    constexpr std::size_t Kept = 1024;
    // Left unset until found (a string_view is set on construction): setting
    // 16 KiB for each rule of one address would cost more than it saves.
    struct Entry {
        const char* data;
        std::size_t size;
    };
    std::array<Entry, Kept> kept;
    std::size_t taken = 0;
    std::size_t length = 0;  // the entries and a comma after each but the last
    const AddressList::const_iterator first = next;
    AddressList::const_iterator end = first, afterKept = first;
    for (; end != entries.end() && taken < count; ++end) {
        const std::string_view entry = AddressOf(*end);
        if (entry.empty()) continue;
        if (taken < Kept)
            kept[taken] = {entry.data(), entry.size()};
        else if (taken == Kept)
            afterKept = end;  // the first entry not kept
        length += (taken == 0 ? 0 : 1) + entry.size();
        ++taken;
    }
    next = NextAddress(entries, end);

    Bstr text = AllocateBstr(length);
    OLECHAR* out = text.get();
    auto put = [&out, start = text.get()](std::string_view entry) {
        if (out != start) *out++ = static_cast<OLECHAR>(',');
        if (!WidenAscii(entry, out)) return false;
        out += entry.size();
        return true;
    };
    for (std::size_t index = 0; index < taken && index < Kept; ++index)
        if (!put(std::string_view(kept[index].data, kept[index].size))) return DecodedGroup(first, end, length);
    for (AddressList::const_iterator at = afterKept; taken > Kept && at != end; ++at)
        if (const std::string_view entry = AddressOf(*at); !entry.empty() && !put(entry))
            return DecodedGroup(first, end, length);
    return text;
}

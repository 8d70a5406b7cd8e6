#include "firewall/RemoteAddresses.h"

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
        const std::string_view entry = *from;
        if (entry.empty()) continue;
        if (!text.empty()) text += ',';
        text += entry;
    }
    return MakeBstr(DecodeAnsi(text));
}

}  // namespace

AddressList::const_iterator NextAddress(const AddressList& entries, AddressList::const_iterator from)
{
    while (from != entries.end() && (*from).empty()) ++from;
    return from;
}

Bstr RemoteAddresses(const AddressList& entries, AddressList::const_iterator& next, std::size_t count)
{
    // Measure first, so that the string is made once, at its length.
    const AddressList::const_iterator first = next;
    AddressList::const_iterator end = first;
    std::size_t length = 0;  // the entries and a comma after each but the last
    for (std::size_t taken = 0; end != entries.end() && taken < count; ++end) {
        const std::size_t size = (*end).size();
        if (size == 0) continue;
        length += (taken == 0 ? 0 : 1) + size;
        ++taken;
    }
    next = NextAddress(entries, end);

    Bstr text = AllocateBstr(length);
    OLECHAR* out = text.get();
    for (AddressList::const_iterator at = first; at != end; ++at) {
        const std::string_view entry = *at;
        if (entry.empty()) continue;
        if (out != text.get()) *out++ = static_cast<OLECHAR>(',');
        if (!WidenAscii(entry, out)) return DecodedGroup(first, end, length);
        out += entry.size();
    }
    return text;
}

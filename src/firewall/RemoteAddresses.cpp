#include "firewall/RemoteAddresses.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "firewall/EveryAddress.h"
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

// The first `length` bytes of the group [from, end) joined as bytes, then
// decoded as a whole: a group with a byte outside ASCII, or a trial's text.
// The bytes are decoded a piece at a time straight into the string, which
// is made at its length: no wide copy of the whole beside it.
Bstr DecodedGroup(AddressList::const_iterator from, AddressList::const_iterator end, std::size_t length)
{
    std::string text;
    text.reserve(length);
    for (; from != end && text.size() < length; ++from) {
        const std::string_view entry = AddressOf(*from);
        if (entry.empty()) continue;
        if (!text.empty()) text += ',';
        text += entry.substr(0, length - text.size());
    }
    Bstr decoded = AllocateBstr(DecodedLength(text));
    OLECHAR* out = decoded.get();
    DecodeAnsiInPieces(text, [&out](const std::wstring& wide) { out = std::copy(wide.begin(), wide.end(), out); });
    return decoded;
}

// True when the bytes [from, to) hold more than `most` commas: found a
// memchr at a time, as far as the one after the most.
bool MoreCommasThan(const char* from, const char* to, std::size_t most) noexcept
{
    for (std::size_t found = 0; from < to; ++from) {
        from = static_cast<const char*>(std::memchr(from, ',', static_cast<std::size_t>(to - from)));
        if (from == nullptr) return false;
        if (++found > most) return true;
    }
    return false;
}

// Where a trial's text ends when the group [from, end) has more items than
// a remote-address list takes: after its MostItemsTaken + 1st item; npos
// when it has no more.
std::size_t CountEnd(AddressList::const_iterator from, AddressList::const_iterator end) noexcept
{
    std::size_t items = 0;
    std::size_t at = 0;  // where the entry starts in the group's text
    bool first = true;
    for (; from != end; ++from) {
        const std::string_view entry = AddressOf(*from);
        if (entry.empty()) continue;
        if (!first) ++at;  // the comma before it
        first = false;
        for (std::size_t start = 0;;) {
            const std::size_t comma = entry.find(',', start);
            if (++items > MostItemsTaken) return at + (comma == std::string_view::npos ? entry.size() : comma);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        at += entry.size();
    }
    return std::string_view::npos;
}

// Where a trial's text ends in an entry longer than BeyondAnyAddress bytes:
// BeyondAnyAddress + 1 bytes into its first item longer than that, or npos
// when it has none. No byte of a double-byte character is a comma.
std::size_t TrialEnd(std::string_view entry) noexcept
{
    for (std::size_t start = 0; entry.size() - start > BeyondAnyAddress;) {
        const std::size_t comma = entry.find(',', start);
        if (comma == std::string_view::npos || comma - start > BeyondAnyAddress) return start + BeyondAnyAddress + 1;
        start = comma + 1;
    }
    return std::string_view::npos;
}

// RemoteAddresses, or with trial TrialAddresses (with everyAddress when set).
Bstr GroupText(const AddressList& entries, AddressList::const_iterator& next, std::size_t count, bool* trial,
               bool* everyAddress = nullptr)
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
    std::size_t trialLength = std::string_view::npos;  // where a trial's text ends
    const AddressList::const_iterator first = next;
    AddressList::const_iterator end = first, afterKept = first;
    if (everyAddress != nullptr) *everyAddress = false;
    const char* lastEnd = nullptr;  // where the group's last entry ends in the file's text
    for (; end != entries.end() && taken < count; ++end) {
        const std::string_view entry = AddressOf(*end);
        if (entry.empty()) continue;
        if (everyAddress != nullptr && !*everyAddress) *everyAddress = StandsForEveryAddress(entry);
        lastEnd = entry.data() + entry.size();
        if (taken < Kept)
            kept[taken] = {entry.data(), entry.size()};
        else if (taken == Kept)
            afterKept = end;  // the first entry not kept
        // Only an entry this long can hold such an item.
        if (entry.size() > BeyondAnyAddress && trial != nullptr && trialLength == std::string_view::npos)
            if (const std::size_t at = TrialEnd(entry); at != std::string_view::npos)
                trialLength = length + (taken == 0 ? 0 : 1) + at;
        length += (taken == 0 ? 0 : 1) + entry.size();
        ++taken;
    }
    next = NextAddress(entries, end);
    // Only a text this long can hold that many items, and only entries
    // beyond them or commas among them make them: the group's entries lie
    // one after another in the file's text, where its commas are counted at
    // once (those in comments too, so that a count beyond is only a hint).
    if (trial != nullptr && length >= MostItemsTaken &&
        (taken > MostItemsTaken || MoreCommasThan(kept[0].data, lastEnd, MostItemsTaken - taken)))
        trialLength = std::min(trialLength, CountEnd(first, end));
    if (trial != nullptr) {
        *trial = trialLength != std::string_view::npos;
        if (*trial) {
            if (length > MostConvertedText) throw TextTooLong();
            // Rare, and at most the group's first entries and 4 KiB: joined
            // as bytes, as a group outside ASCII is.
            return DecodedGroup(first, end, trialLength);
        }
    }

    Bstr text = AllocateBstr(length);
    OLECHAR* out = text.get();
    auto put = [&out, start = text.get()](std::string_view entry) {
        if (out != start) *out++ = static_cast<OLECHAR>(',');
        if (!WidenAscii(entry, out)) return false;
        out += entry.size();
        return true;
    };
    // A group outside ASCII: the string made for ASCII goes first, as it
    // would be twice the decoded one's size for double-byte characters.
    auto decoded = [&text, first, end, length] {
        text.reset();
        return DecodedGroup(first, end, length);
    };
    for (std::size_t index = 0; index < taken && index < Kept; ++index)
        if (!put(std::string_view(kept[index].data, kept[index].size))) return decoded();
    for (AddressList::const_iterator at = afterKept; taken > Kept && at != end; ++at)
        if (const std::string_view entry = AddressOf(*at); !entry.empty() && !put(entry)) return decoded();
    return text;
}

}  // namespace

AddressList::const_iterator NextAddress(const AddressList& entries, AddressList::const_iterator from)
{
    while (from != entries.end() && !CarriesAddress(*from)) ++from;
    return from;
}

Bstr RemoteAddresses(const AddressList& entries, AddressList::const_iterator& next, std::size_t count)
{
    return GroupText(entries, next, count, nullptr);
}

Bstr TrialAddresses(const AddressList& entries, AddressList::const_iterator& next, std::size_t count, bool& cut,
                    bool* everyAddress)
{
    return GroupText(entries, next, count, &cut, everyAddress);
}

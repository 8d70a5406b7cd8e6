#include "addresses/LineEndScan.h"

#include <bit>
#include <cstdint>
#include <cstring>

// Any processor: eight bytes at a time in a 64-bit word.

namespace {

// The bytes of the word at `at` that are LF, as the top bit of each byte.
// Exact: no borrow from one byte reaches the next.
std::uint64_t LineEndBits(const char* at)
{
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    const std::uint64_t other = word ^ 0x0A0A0A0A0A0A0A0AULL;  // a zero byte where the word has LF
    return ~(((other & Low7) + Low7) | other | Low7);
}

}  // namespace

std::size_t CountLineEnds(const char* text, std::size_t count) noexcept
{
    std::size_t total = 0;
    std::size_t at = 0;
    // One bit at the top of each byte: shifted down to the bottom, a
    // multiplication adds the eight bytes up into the top one.
    for (; count - at >= 8; at += 8) total += static_cast<std::size_t>(((LineEndBits(text + at) >> 7) * 0x0101010101010101ULL) >> 56);
    for (; at < count; ++at) total += text[at] == '\n';
    return total;
}

std::size_t CountLineEndsBefore(const char* text, std::size_t count, char stop, char alsoStop,
                                std::size_t& lineEnds) noexcept
{
    std::size_t end = count;
    if (const void* found = std::memchr(text, stop, end)) end = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    if (alsoStop != stop)
        if (const void* found = std::memchr(text, alsoStop, end))
            end = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    lineEnds += CountLineEnds(text, end);
    return end;
}

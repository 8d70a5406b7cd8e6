#include "firewall/FirewallException.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "firewall/Reporter.h"

std::size_t MakeCodeLine(std::initializer_list<std::string_view> start, std::int32_t code,
                         char (&line)[CodeLineRoom]) noexcept
{
    // Room for the longest start the tool has, many times over; the code,
    // at most 25 characters, and the line end always fit.
    constexpr std::size_t CodeRoom = 32;
    std::size_t length = 0;
    for (std::string_view piece : start) {
        const std::size_t taken = std::min(piece.size(), sizeof line - CodeRoom - length);
        std::memcpy(line + length, piece.data(), taken);
        length += taken;
    }
    const int codeLength = std::snprintf(line + length, CodeRoom, "%d (0x%08X)\n", static_cast<int>(code),
                                          static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    length += static_cast<std::size_t>(std::max(codeLength, 0));
    return length;
}

void ReportAndThrow(const char* operation, std::int32_t code)
{
    Reporter::Current().CallFailed(operation, code);
    throw FirewallException(code);
}

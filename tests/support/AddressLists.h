#pragma once
// Address files made in code, for the runs that need thousands of entries.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Distinct IPv4 addresses firstOctet.x.y.z, one per entry.
inline std::vector<std::string> Addresses(std::size_t count, int firstOctet = 10)
{
    std::vector<std::string> addresses;
    addresses.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        addresses.push_back(std::to_string(firstOctet) + "." + std::to_string((i >> 16) & 255) + "." +
                            std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255));
    return addresses;
}

// The entries as the lines of a file, each with its LF.
inline std::string Lines(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries) text += entry + "\n";
    return text;
}

// The entries joined by commas, as a rule's remote addresses.
inline std::string Joined(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries) text += (text.empty() ? "" : ",") + entry;
    return text;
}

inline std::string RuleName(std::size_t number) { return "Vek.Firewall.Rules" + std::to_string(number); }

// About targetBytes of IPv4 addresses, written a block at a time so that the
// writing process stays small (a child's peak is measured from it). Gives
// the number of lines.
inline std::int32_t WriteLargeIpFile(const std::filesystem::path& path, long targetBytes)
{
    constexpr std::size_t BlockBytes = 1024 * 1024;
    std::string block;
    std::int32_t blockLines = 0;
    for (std::uint32_t i = 0; block.size() < BlockBytes; ++i, ++blockLines)
        block += std::to_string(1 + i % 223) + "." + std::to_string((i / 7) % 256) + "." +
                 std::to_string((i / 3) % 256) + "." + std::to_string(i % 256) + "\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::int32_t lines = 0;
    for (long written = 0; written < targetBytes; written += static_cast<long>(block.size())) {
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
        lines += blockLines;
    }
    return lines;
}

// A random byte other than LF and 0x1A, and other than NUL: an entry holding
// a NUL has a case folder of its own.
inline char RandomContentByte(std::mt19937& random)
{
    char byte;
    do
        byte = static_cast<char>(random() & 0xFF);
    while (byte == '\n' || byte == '\x1A' || byte == '\0');
    return byte;
}

// lines lines of 1 to 511 random bytes each (no LF, 0x1A or NUL among them),
// the last without its LF: lines entries by construction. The first byte is
// '#', so that the file begins with no byte order mark.
inline std::string RandomLines(std::mt19937& random, std::int32_t lines)
{
    std::string bytes = "#";
    for (std::int32_t i = 0; i < lines; ++i) {
        if (i != 0) bytes += '\n';
        const std::size_t length = 1 + random() % 511;
        for (std::size_t j = 0; j < length; ++j) bytes += RandomContentByte(random);
    }
    return bytes;
}

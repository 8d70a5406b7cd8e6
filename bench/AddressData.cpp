#include "AddressData.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

// A small mixing function so that the octets vary without a random engine.
std::uint32_t Mix(std::uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return static_cast<std::uint32_t>(value);
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so the test after it also catches a write that fails only then.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string AddressLine(std::size_t index)
{
    const std::uint32_t bits = Mix(index);
    const unsigned a = 1 + (bits >> 24) % 223, b = (bits >> 16) & 0xFF, c = (bits >> 8) & 0xFF, d = bits & 0xFF;
    char text[64];
    switch (index % 6) {
    case 0:
    case 1:  // plain IPv4
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", a, b, c, d);
        break;
    case 2:  // IPv4 block
        std::snprintf(text, sizeof text, "%u.%u.%u.0/%u", a, b, c, 16 + d % 9);
        break;
    case 3:  // IPv4 range, start not above end
        // The last octet cannot pass 255: d / 2 is at most 127 and d % 100 at most 99. For d = 199
        // the range runs from 99 to 198; for d = 200 both ends are 100.
        std::snprintf(text, sizeof text, "%u.%u.%u.%u-%u.%u.%u.%u", a, b, c, d / 2, a, b, c, d / 2 + d % 100);
        break;
    case 4:  // plain IPv6
        std::snprintf(text, sizeof text, "2001:db8:%x:%x::%x", bits >> 16, bits & 0xFFFF, d + 1);
        break;
    default:  // IPv6 block
        // The three written groups fill 48 bits, so a prefix of 48 to 64 never cuts into them.
        std::snprintf(text, sizeof text, "2001:db8:%x::/%u", bits >> 16, 48 + d % 17);
        break;
    }
    return text;
}

std::vector<std::string> AddressLines(std::size_t count)
{
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t index = 0; index < count; ++index) lines.push_back(AddressLine(index));
    return lines;
}

std::uintmax_t WriteAddressFile(const std::string& path, std::size_t count)
{
    std::string content;
    for (std::size_t index = 0; index < count; ++index) {
        content += AddressLine(index);
        content += "\r\n";
    }
    WriteFile(path, content);
    return content.size();
}

std::uintmax_t WriteUtf16AddressFile(const std::string& path, std::size_t count)
{
    std::string content = "\xFF\xFE";
    for (std::size_t index = 0; index < count; ++index) {
        for (const char c : AddressLine(index) + "\r\n") {
            content += c;
            content += '\0';
        }
    }
    WriteFile(path, content);
    return content.size();
}

const char* LongLineName(LongLine kind)
{
    switch (kind) {
    case LongLine::Digits: return "digits";
    case LongLine::Utf16: return "utf16";
    case LongLine::Chinese: return "chinese";
    case LongLine::Addresses: return "addresses";
    }
    return "";
}

std::uintmax_t WriteLongLineFile(const std::string& path, std::size_t bytes, LongLine kind)
{
    std::string content;
    content.reserve(bytes + 16);
    switch (kind) {
    case LongLine::Digits: content.assign(bytes, '1'); break;
    case LongLine::Utf16:
        content = "\xFF\xFE";
        while (content.size() < bytes) content += std::string("1\0", 2);
        content += std::string("\r\0\n\0", 4);
        WriteFile(path, content);
        return content.size();
    case LongLine::Chinese:
        while (content.size() < bytes) content += "\xD6\xD0\xCE\xC4";  // 中文 in code page 936
        break;
    case LongLine::Addresses:
        for (std::size_t index = 0; content.size() < bytes; ++index) {
            if (index > 0) content += ',';
            content += "10." + std::to_string(index >> 16 & 255) + "." + std::to_string(index >> 8 & 255) + "." +
                       std::to_string(index & 255);
        }
        break;
    }
    content += "\r\n";
    WriteFile(path, content);
    return content.size();
}

std::size_t WriteRuleTexts(const std::string& path, std::size_t entries, std::size_t perRule)
{
    std::string content;
    std::size_t rules = 0;
    for (std::size_t index = 0; index < entries; ++index) {
        // perRule must not be 0. Five entries at 2 a rule give lines of 2, 2 and 1 entries and a
        // result of 3; no entries give an empty file and 0.
        const bool first = index % perRule == 0;
        if (first && index > 0) content += '\n';
        if (first) ++rules;
        if (!first) content += ',';
        content += AddressLine(index);
    }
    if (entries > 0) content += '\n';
    WriteFile(path, content);
    return rules;
}

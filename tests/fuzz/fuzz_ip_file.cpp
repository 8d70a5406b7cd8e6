// The address file reader on any bytes: the count agrees with the entries, and
// both agree with a plain reading of the line rules (LF ends a line, a CR just
// before it goes with it, 0x1A ends the content, a final line end opens no
// entry) applied to the file's text: a UTF-8 byte order mark left out, a UTF-16
// file converted whole. Inputs longer than the reader's chunks check the chunk
// seams, of the reading and of the conversion.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "addresses/IpFile.h"
#include "platform/AnsiText.h"

namespace {

using namespace std::string_view_literals;

// The text the line rules apply to, made in one piece.
std::string Text(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"sv)) return std::string(bytes.substr(3));
    if (!bytes.starts_with("\xFF\xFE"sv) && !bytes.starts_with("\xFE\xFF"sv)) return std::string(bytes);
    const bool bigEndian = bytes[0] == '\xFE';
    std::u16string units;
    std::size_t at = 2;
    for (; at + 2 <= bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
        units += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    if (at < bytes.size()) units += u'\xFFFD';  // an odd last byte
    return EncodeAnsi(units);
}

std::vector<std::string> ExpectedEntries(std::string_view bytes)
{
    const std::size_t stop = bytes.find('\x1A');
    if (stop != std::string_view::npos) bytes = bytes.substr(0, stop);
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            entries.emplace_back(bytes.substr(at));
            break;
        }
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        entries.emplace_back(line);
        at = end + 1;
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = (fuzz::ScratchDir() / "ip.txt").string();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile(path, bytes);

    std::ostringstream out;
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    const AddressList entries = ReadIpFile(path);
    const std::uint64_t count = CountIpFileLines(path).lines;
    std::cout.rdbuf(saved);

    fuzz::Check(out.str().empty(), "ReadIpFile wrote on a readable file", out.str());
    fuzz::Check(count == entries.size(), "count differs from entries",
                std::to_string(count) + " vs " + std::to_string(entries.size()));
    const std::string text = Text(bytes);
    const std::vector<std::string> expected = ExpectedEntries(text);
    fuzz::Check(entries.size() == expected.size(), "entry count differs from the line rules");
    std::size_t index = 0;
    for (const std::string_view entry : entries) {
        fuzz::Check(index < expected.size(), "more entries than the line rules give");
        fuzz::Check(entry == expected[index], "entry differs from the line rules", std::to_string(index));
        ++index;
    }
    fuzz::Check(index == expected.size(), "the walk gives fewer entries than the list's size");
    return 0;
}

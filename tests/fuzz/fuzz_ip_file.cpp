// The address file reader on any bytes: the count agrees with the entries, and
// both agree with a plain reading of the line rules (LF ends a line, a CR just
// before it goes with it, 0x1A ends the content, a final line end opens no
// entry). Inputs longer than the reader's chunk check the chunk seams.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "addresses/IpFile.h"

namespace {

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
    const std::int32_t count = CountIpFileLines(path);
    std::cout.rdbuf(saved);

    fuzz::Check(out.str().empty(), "ReadIpFile wrote on a readable file", out.str());
    fuzz::Check(count >= 0 && static_cast<std::size_t>(count) == entries.size(), "count differs from entries",
                std::to_string(count) + " vs " + std::to_string(entries.size()));
    const std::vector<std::string> expected = ExpectedEntries(bytes);
    fuzz::Check(entries.size() == expected.size(), "entry count differs from the line rules");
    for (std::size_t i = 0; i < entries.size(); ++i)
        fuzz::Check(entries[i] == expected[i], "entry differs from the line rules", std::to_string(i));
    return 0;
}

#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The address file: one entry per line, bytes kept as they stand. A line ends
// at LF; a CR directly before the LF is dropped with it, any other CR is part
// of its entry; a byte 0x1A ends the content. A final line end opens no
// further entry, and an empty line is an empty entry.

// The entries of the named file, in file order. When the file cannot be opened
// for reading (missing, or a folder), writes "无法打开文件: <name>" on
// std::cout and returns no entries. A read error ends the content.
std::vector<std::string> ReadIpFile(const std::string& fileName);

// The number of entries ReadIpFile would return; 0 when the file cannot be
// opened. Writes nothing.
std::int32_t CountIpFileLines(const std::string& fileName);

#pragma once
#include <cstddef>

// Writes the low bytes of the UTF-16 units at bytes (bigEndian their byte
// order) to out, for as long as they are below 0x80, up to `units` of them;
// returns how many it wrote. out has room for `units` bytes.
std::size_t NarrowAsciiUnits(const unsigned char* bytes, std::size_t units, bool bigEndian, char* out) noexcept;

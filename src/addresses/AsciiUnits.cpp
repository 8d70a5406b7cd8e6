#include "addresses/AsciiUnits.h"

// Other processors: eight units at a time, as plain bytes.

std::size_t NarrowAsciiUnits(const unsigned char* bytes, std::size_t units, bool bigEndian, char* out) noexcept
{
    const unsigned lowAt = bigEndian ? 1 : 0;
    std::size_t at = 0;
    for (; at + 8 <= units; at += 8) {
        unsigned bits = 0;
        for (unsigned i = 0; i < 16; i += 2) bits |= (bytes[2 * at + i + lowAt] & 0x80u) | bytes[2 * at + i + 1 - lowAt];
        if (bits != 0) break;
        for (unsigned i = 0; i < 8; ++i) out[at + i] = static_cast<char>(bytes[2 * (at + i) + lowAt]);
    }
    for (; at < units; ++at) {
        const unsigned low = bytes[2 * at + lowAt], high = bytes[2 * at + 1 - lowAt];
        if (high != 0 || low >= 0x80) break;
        out[at] = static_cast<char>(low);
    }
    return at;
}

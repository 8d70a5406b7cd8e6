#include "addresses/AsciiUnits.h"

#include <emmintrin.h>

// x86-64 (little-endian): sixteen units at a time with SSE2, which every
// x86-64 processor has.

namespace {

__m128i SwapBytes(__m128i units) { return _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8)); }

}  // namespace

std::size_t NarrowAsciiUnits(const unsigned char* bytes, std::size_t units, bool bigEndian, char* out) noexcept
{
    const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    std::size_t at = 0;
    for (; at + 16 <= units; at += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * at));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * at + 16));
        if (bigEndian) {
            first = SwapBytes(first);
            second = SwapBytes(second);
        }
        const __m128i high = _mm_and_si128(_mm_or_si128(first, second), notAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(first, second));
    }
    const unsigned lowAt = bigEndian ? 1 : 0;
    for (; at < units; ++at) {
        const unsigned low = bytes[2 * at + lowAt], high = bytes[2 * at + 1 - lowAt];
        if (high != 0 || low >= 0x80) break;
        out[at] = static_cast<char>(low);
    }
    return at;
}

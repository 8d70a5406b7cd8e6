#include "addresses/LineEndScan.h"

#include <emmintrin.h>


// x86-64: sixteen bytes at a time with SSE2, which every x86-64 processor has.

std::size_t CountLineEnds(const char* text, std::size_t count) noexcept
{
    const __m128i lineEnd = _mm_set1_epi8('\n');
    std::size_t total = 0;
    std::size_t at = 0;
    // Each byte of a sum counts the LFs of its column, for at most 255 steps
    // (a match compares as -1); then the sixteen columns are added up.
    while (count - at >= 16) {
        __m128i sums = _mm_setzero_si128();
        for (int step = 0; step < 255 && count - at >= 16; ++step, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(bytes, lineEnd));
        }
        const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
        total += static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
    }
    for (; at < count; ++at) total += text[at] == '\n';
    return total;
}

std::size_t CountLineEndsBefore(const char* text, std::size_t count, char stop, char alsoStop,
                                std::size_t& lineEnds) noexcept
{
    const __m128i lineEnd = _mm_set1_epi8('\n');
    const __m128i first = _mm_set1_epi8(stop);
    const __m128i second = _mm_set1_epi8(alsoStop);
    std::size_t total = 0;
    std::size_t at = 0;
    // As above, sixteen columns of sums; a block that holds a stop byte is
    // left to the byte-by-byte loop below.
    for (bool stopped = false; !stopped && count - at >= 16;) {
        __m128i sums = _mm_setzero_si128();
        for (int step = 0; step < 255 && count - at >= 16; ++step, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
            if (_mm_movemask_epi8(stops) != 0) {
                stopped = true;
                break;
            }
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(bytes, lineEnd));
        }
        const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
        total += static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
    }
    for (; at < count && text[at] != stop && text[at] != alsoStop; ++at) total += text[at] == '\n';
    lineEnds += total;
    return at;
}

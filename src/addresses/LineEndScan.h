#pragma once
#include <cstddef>

// The number of LF bytes in text[0, count).
std::size_t CountLineEnds(const char* text, std::size_t count) noexcept;

// The number of LF bytes in text[0, count) before the first byte that is
// stop or alsoStop, added to lineEnds; returns where that byte is (count when
// there is none). One look over the text for all three.
std::size_t CountLineEndsBefore(const char* text, std::size_t count, char stop, char alsoStop,
                                std::size_t& lineEnds) noexcept;

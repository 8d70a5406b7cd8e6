#pragma once
#include <cstddef>

// The number of LF bytes in text[0, count).
std::size_t CountLineEnds(const char* text, std::size_t count) noexcept;

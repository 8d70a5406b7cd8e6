#pragma once
#include <cstddef>
#include <cstdint>

// How many values FindLineEnds may write past the last line end it reports.
inline constexpr std::size_t LineEndSlack = 16;

// Writes the positions of the LF bytes of text[from, from + count) to out, in
// order, as their low 32 bits; returns how many there are. out must have room
// for count + LineEndSlack values: the scan stores without first asking
// whether there is a line end to store, so that it need not branch on it.
std::size_t FindLineEnds(const char* text, std::size_t from, std::size_t count, std::uint32_t* out) noexcept;

// The number of LF bytes in text[0, count).
std::size_t CountLineEnds(const char* text, std::size_t count) noexcept;

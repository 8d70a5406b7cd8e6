#pragma once
// Replaces operator new and delete for a test binary that compiles
// TestAllocator.cpp in (tests/CMakeLists.txt): allocations can be counted,
// and one of them, or it and every later one, made to fail.

#include <cstddef>

namespace TestAllocator {

// AddressSanitizer brings its own operator new, which this one cannot stand
// beside: a test of this allocator's counts skips under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool OwnAllocator = false;
#else
inline constexpr bool OwnAllocator = true;
#endif

// Allocations are counted while counting is set.
extern bool counting;
extern long allocations;

// The allocation that fails, counted down by every operator new; 0 when
// none is to fail. Also counts whether it fired. With everyLater, every
// allocation after it fails too, as when memory stays short.
extern long countdown;
extern bool fired;
extern bool everyLater;

}  // namespace TestAllocator

#pragma once
#include <array>

// The sizes the benchmarks run at.
inline constexpr std::array<long, 3> FileSizes{10'000, 100'000, 1'000'000};  // address file lines
inline constexpr std::array<long, 4> GroupSizes{1, 10, 1'000, 10'000};       // entries per rule
inline constexpr std::array<long, 3> RuleCounts{1'000, 10'000, 100'000};     // rules added or deleted
inline constexpr long UnrelatedRules = 1'000;          // other programs' rules in the delete store
inline constexpr long GroupedEntriesCount = 1'000'000;  // entries grouped into rules

void RegisterFileBenchmarks();
void RegisterCommandBenchmarks();

#pragma once
// Checks on the peak resident set of a child run (ChildEnd::peakKilobytes).

// Records the peak as a test property, prints it, and expects it below
// limitBytes. Under AddressSanitizer only the first two are done: its
// shadow memory makes resident sizes meaningless.
void ExpectPeakBelow(long peakKilobytes, long limitBytes, const char* what);

inline constexpr long MiB = 1024 * 1024;

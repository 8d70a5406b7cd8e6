#pragma once
// Live-object accounting of the stand-in: every BSTR is counted while it is
// alive, as every COM object is (standin/ObjectCount.h). When the process
// ends with any of them still alive, one line saying how many of each goes to
// standard error.

#include <string>

void CountStringAllocated() noexcept;
void CountStringFreed() noexcept;

long LiveStrings() noexcept;

// The line written at exit for these counts, with its line end; empty when
// both are zero.
std::string LeakReport(long comObjects, long strings);

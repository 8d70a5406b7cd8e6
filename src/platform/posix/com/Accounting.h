#pragma once
// Live-object accounting of the stand-in: every COM object and every BSTR it
// hands out is counted while it is alive. When the process ends with any of
// them still alive, one line saying how many of each goes to standard error.

#include <string>

void CountComObjectCreated() noexcept;
void CountComObjectDestroyed() noexcept;
void CountStringAllocated() noexcept;
void CountStringFreed() noexcept;

long LiveComObjects() noexcept;
long LiveStrings() noexcept;

// The line written at exit for these counts, with its line end; empty when
// both are zero.
std::string LeakReport(long comObjects, long strings);

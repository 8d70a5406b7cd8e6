#include "support/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif

}  // namespace

void ExpectPeakBelow(long peakKilobytes, long limitBytes, const char* what)
{
    testing::Test::RecordProperty(std::string("peak_kib_") + what, static_cast<int>(peakKilobytes));
    std::printf("[ peak RSS ] %s: %ld KiB (limit %ld KiB)\n", what, peakKilobytes, limitBytes / 1024);
    if (UnderSanitizer) return;
    EXPECT_LT(peakKilobytes * 1024, limitBytes) << what;
}

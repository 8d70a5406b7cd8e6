// The stand-in's accounting of live objects and strings, reported at exit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/StandInFixtures.h"

namespace {

using StandInAccountingDeathTest = StandInCom;

TEST_F(StandInAccountingDeathTest, ObjectsAndStringsAliveAtExitAreReportedInOneLine)
{
    // Held in a global, so that a leak checker sees them reachable and keeps
    // quiet: the stand-in's line is what is under test.
    static void* kept[8];
    const auto leakAndExit = [](int objects, int strings) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        int held = 0;
        for (int i = 0; i < objects; ++i)
            CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), &kept[held++]);
        for (int i = 0; i < strings; ++i) kept[held++] = SysAllocString(L"leaked");
        std::exit(0);
    };
    EXPECT_EXIT(leakAndExit(2, 1), ::testing::ExitedWithCode(0),
                "^vek-firewall stand-in: 2 COM objects and 1 strings still alive at exit\n$");
    EXPECT_EXIT(leakAndExit(0, 3), ::testing::ExitedWithCode(0),
                "^vek-firewall stand-in: 0 COM objects and 3 strings still alive at exit\n$");
    EXPECT_EXIT(leakAndExit(0, 0), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace

// The whole program through its console where a case folder cannot say it:
// the release rows against the build's own project version, and a fault list
// that stops the run before it starts (tests/transcripts holds the start-up,
// the banner, the menu and the failures that end a run before the menu).
#include <gtest/gtest.h>

#include "support/ToolRun.h"

namespace {

// The release rows against CMake's project(VERSION) and VEK_RELEASE_TIME as
// handed to this test, not through the program's generated header.
TEST(ProgramDriver, BannerShowsTheProjectVersionAndReleaseTime)
{
    ToolFolder folder;
    ToolResult result = folder.Run("3\n");
    EXPECT_NE(result.out.find("\n版本: " VEK_PROJECT_VERSION "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n发布时间: " VEK_PROJECT_RELEASE_TIME "\n"), std::string::npos) << result.out;
    ExpectCleanRun(result);
}

TEST(ProgramDriver, MalformedFaultListStopsBeforeTheRun)
{
    ToolFolder folder;
    ToolResult result = folder.Run("3\n", {{"VEK_FIREWALL_FAULTS", "NoSuchCall=1"}});
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
    EXPECT_NE(result.exitCode, 0);
}

}  // namespace

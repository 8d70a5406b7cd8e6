// The whole program through its console: start-up, banner, menu, leaving, and
// the failures that end a run before the menu.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/ToolRun.h"
#include "support/Transcript.h"

namespace {

using namespace transcript;

// Writes five entries and answers 3 at once, so the expected output is status, a banner counting
// 5, one menu and the leaving text. The comparison is of the whole output, so a single extra or
// missing byte fails it.
TEST(ProgramDriver, LeavesOnChoiceThreeWithTheBannerCount)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    ToolResult result = folder.Run("3\n");
    EXPECT_EQ(result.out, Start(5) + Menu() + Leave());
    ExpectCleanRun(result);
}

TEST(ProgramDriver, WithoutPrivilegeWritesTheRedLineAndGoesOn)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    // The map sets environment variables for this one run. Apart from the false passed to Start,
    // the expected transcript is the same as with privilege: the menu still appears and 3 still
    // leaves.
    ToolResult result = folder.Run("3\n", {{"VEK_FIREWALL_ADMIN", "0"}});
    EXPECT_EQ(result.out, Start(5, false) + Menu() + Leave());
    ExpectCleanRun(result);
}

TEST(ProgramDriver, NoAddressFileCountsZeroSilently)
{
    // No address file is written to the folder, and the exact comparison with Start(0) leaves no
    // room for an error line about it.
    ToolFolder folder;
    ToolResult result = folder.Run("3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + Leave());
    ExpectCleanRun(result);
}

// The release rows against CMake's project(VERSION) and VEK_RELEASE_TIME as
// handed to this test, not through the program's generated header.
TEST(ProgramDriver, BannerShowsTheProjectVersionAndReleaseTime)
{
    ToolFolder folder;
    ToolResult result = folder.Run("3\n");
    // The macro must be a string literal, because it is joined to its neighbours at compile time.
    // The line feeds on both sides make the whole row match: a printed 1.2.3 would not satisfy an
    // expected 1.2.
    EXPECT_NE(result.out.find("\n版本: " VEK_PROJECT_VERSION "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n发布时间: " VEK_PROJECT_RELEASE_TIME "\n"), std::string::npos) << result.out;
    ExpectCleanRun(result);
}

struct MenuCase {
    // Also the suffix of the generated test name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* label;
    const char* input;
    std::string afterStart;  // everything after the banner
    int exitStatus;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.label; }

class MenuAnswers : public testing::TestWithParam<MenuCase> {};

TEST_P(MenuAnswers, Transcript)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    ToolResult result = folder.Run(GetParam().input);
    EXPECT_EQ(result.out, Start(5) + GetParam().afterStart);
    ExpectCleanRun(result, GetParam().exitStatus);
}

// Input is taken piece by piece, not line by line. "0 x" gives two refusals, each followed by a
// fresh menu, and the end of input then leaves as 3 would: three menus in all. One refused answer
// is enough for ProblemReported, even when the run later leaves normally. "2 3" deletes from a
// store without rules, so only the closing line of the delete appears.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuAnswers,
    testing::Values(MenuCase{"Zero", "0\n3\n", Menu() + Invalid() + Menu() + Leave(), ProblemReported},
                    MenuCase{"Four", "4\n3\n", Menu() + Invalid() + Menu() + Leave(), ProblemReported},
                    MenuCase{"MinusOne", "-1\n3\n", Menu() + Invalid() + Menu() + Leave(), ProblemReported},
                    MenuCase{"Garbage", "abc\n3\n", Menu() + Invalid() + Menu() + Leave(), ProblemReported},
                    MenuCase{"GarbageThenThreeOnOneLine", "abc 3\n", Menu() + Invalid() + Menu() + Leave(),
                             ProblemReported},
                    MenuCase{"ElevenDigits", "12345678901\n3\n", Menu() + Invalid() + Menu() + Leave(),
                             ProblemReported},
                    MenuCase{"DeleteThenLeaveTypedAhead", "2 3\n", Menu() + DeleteDone() + Menu() + Leave(), 0},
                    MenuCase{"ThreeWithTrailingText", "3abc\n", Menu() + Leave(), 0},
                    MenuCase{"EndOfInputLeaves", "", Menu() + Leave(), 0},
                    MenuCase{"GarbageThenEndOfInput", "0 x", Menu() + Invalid() + Menu() + Invalid() + Menu() + Leave(),
                             ProblemReported}),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.label); });

struct StartFailure {
    const char* label;
    const char* faults;
    // The complete expected output, so a banner or menu after the failure would break the match.
    std::string out;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.label; }

class StartFailures : public testing::TestWithParam<StartFailure> {};

TEST_P(StartFailures, ReportNoBannerAndExitOne)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    ToolResult result = folder.Run("3\n", {{"VEK_FIREWALL_FAULTS", GetParam().faults}});
    EXPECT_EQ(result.out, GetParam().out);
    ExpectCleanRun(result, ProblemReported);
}

// A fault code may be given in hexadecimal or as signed decimal, but is reported as signed 32-bit
// decimal: 0x8007000E is 2147942414, less 4294967296 gives -2147024882. The part after the colon
// in "CoCreateInstance:NetFwPolicy2" selects the object and is not printed in the failure.
INSTANTIATE_TEST_SUITE_P(
    Table, StartFailures,
    testing::Values(StartFailure{"CoInitializeEx", "CoInitializeEx=0x8007000E",
                                 StatusLine(true) + Failure("CoInitializeEx", -2147024882)},
                    StartFailure{"PolicyObject", "CoCreateInstance:NetFwPolicy2=-2147467259",
                                 StatusLine(true) + Failure("CoCreateInstance", -2147467259)}),
    [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.label); });

TEST(ProgramDriver, MalformedFaultListStopsBeforeTheRun)
{
    ToolFolder folder;
    ToolResult result = folder.Run("3\n", {{"VEK_FIREWALL_FAULTS", "NoSuchCall=1"}});
    EXPECT_EQ(result.out, "");
    // Only the presence of a message is checked, so its wording can change freely.
    EXPECT_NE(result.err, "");
    EXPECT_EQ(result.exitCode, 2);  // the stand-in's own, not the program's
}

TEST(ProgramDriver, StoreThatIsNotADatabaseFailsThePolicyAndStaysUntouched)
{
    ToolFolder folder;
    const std::string garbage = "this is not a database, just text\n";
    {
        // The inner block closes the stream, which flushes the text to disk before the program
        // opens the store.
        std::ofstream file(folder.Store(), std::ios::binary);
        file << garbage;
    }
    ToolResult result = folder.Run("3\n");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The final minus sign demands a negative code without fixing which one.
    EXPECT_EQ(result.out.rfind(StatusLine(true) + "CoCreateInstance失败: -", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("防火墙操作失败，错误代码：-"), std::string::npos);
    ExpectCleanRun(result, ProblemReported);
    std::ifstream file(folder.Store(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), garbage);
}

}  // namespace

// The delete command: which names it takes, its lines on the wide stream, and
// the failures of the walk.
#include "firewall/DeleteToolRules.h"

#include <gtest/gtest.h>

#include "support/ToolRun.h"
#include "support/Transcript.h"

namespace {

using namespace transcript;
using Texts = std::vector<std::string>;

struct PrefixCase {
    const wchar_t* name;
    bool matches;
};

class Prefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(Prefix, ComparesTheFirstEighteenCodeUnitsByValue)
{
    EXPECT_EQ(HasRulePrefix(GetParam().name), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Table, Prefix,
                         testing::Values(PrefixCase{L"Vek.Firewall.Rules", true},
                                         PrefixCase{L"Vek.Firewall.Rules12", true},
                                         PrefixCase{L"Vek.Firewall.Rules 手工", true},
                                         PrefixCase{L"vek.firewall.rules1", false},
                                         PrefixCase{L"Vek.Firewall.Rule", false},
                                         PrefixCase{L" Vek.Firewall.Rules1", false},
                                         PrefixCase{L"", false},
                                         PrefixCase{L"Other", false}));

TEST(DeleteToolRules, RemovesExactlyTheNamesWithThePrefix)
{
    ToolFolder folder;
    folder.SeedRules({"Vek.Firewall.Rules", "Other", "Vek.Firewall.Rules7", "vek.firewall.rules1", Utf8(u8"Vek.Firewall.Rules手工"),
                  "Vek.Firewall.Rule", " Vek.Firewall.Rules1", Utf8(u8"规则")});
    ToolResult result = folder.Run("2\n3\n");
    // Names come back on the console as code page 936, like the narrow lines.
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted("Vek.Firewall.Rules") + Deleted("Vek.Firewall.Rules7") +
                              Deleted("Vek.Firewall.Rules手工") + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(),
              (Texts{"Other", "vek.firewall.rules1", "Vek.Firewall.Rule", " Vek.Firewall.Rules1", Utf8(u8"规则")}));
}

TEST(DeleteToolRules, NothingToRemoveWritesOnlyTheFinalLine)
{
    ToolFolder folder;
    folder.SeedRules({"Other"});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
}

TEST(DeleteToolRules, RemovesWhatAnEarlierRunAddedAndTheSecondCallFindsNothing)
{
    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n2.2.2.2\n");
    ToolResult add = folder.Run("1 1 1 1 1 1\n3\n");
    ExpectCleanRun(add);
    ASSERT_EQ(folder.Rules().size(), 2u);

    ToolResult remove = folder.Run("2\n2\n3\n");
    EXPECT_EQ(remove.out, Start(2) + Menu() + Deleted("Vek.Firewall.Rules1") + Deleted("Vek.Firewall.Rules2") +
                              DeleteDone() + Menu() + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(remove);
    EXPECT_TRUE(folder.Rules().empty());
}

TEST(DeleteToolRules, TwoRulesOfOneNameEachGetTheirVisit)
{
    ToolFolder folder;
    folder.SeedRules({"Vek.Firewall.Rules1", "Keep", "Vek.Firewall.Rules1"});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted("Vek.Firewall.Rules1") + Deleted("Vek.Firewall.Rules1") +
                              DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(), Texts{"Keep"});
}

TEST(DeleteToolRules, WithoutPrivilegeEveryRemovalIsRefusedAndTheWalkGoesOn)
{
    ToolFolder folder;
    folder.SeedRules({"Vek.Firewall.Rules1", "Vek.Firewall.Rules2"});
    ToolResult result = folder.Run("2\n3\n", {{"VEK_FIREWALL_ADMIN", "0"}});
    EXPECT_EQ(result.out, Start(0, false) + Menu() + NotDeleted("Vek.Firewall.Rules1") +
                              NotDeleted("Vek.Firewall.Rules2") + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(), (Texts{"Vek.Firewall.Rules1", "Vek.Firewall.Rules2"}));
}

TEST(DeleteToolRules, CharacterCodePage936CannotShowIsWrittenAsQuestionMark)
{
    ToolFolder folder;
    folder.SeedRules({Utf8(u8"Vek.Firewall.Rules\U0001F525x")});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted("Vek.Firewall.Rules?x") + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
    EXPECT_TRUE(folder.Rules().empty());
}

struct WalkFault {
    const char* label;
    const char* faults;
    std::string lines;  // what the command writes
    bool runEnds;
    Texts left;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WalkFault& c, std::ostream* os) { *os << c.label; }

class WalkFaults : public testing::TestWithParam<WalkFault> {};

TEST_P(WalkFaults, Transcript)
{
    const WalkFault& c = GetParam();
    ToolFolder folder;
    folder.SeedRules({"Vek.Firewall.Rules1", "Vek.Firewall.Rules2", "Vek.Firewall.Rules3"});
    ToolResult result = folder.Run("2\n3\n", {{"VEK_FIREWALL_FAULTS", c.faults}});
    EXPECT_EQ(result.out, Start(0) + Menu() + c.lines + (c.runEnds ? "" : Menu() + Leave()));
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(), c.left);
}

const Texts All = {"Vek.Firewall.Rules1", "Vek.Firewall.Rules2", "Vek.Firewall.Rules3"};

INSTANTIATE_TEST_SUITE_P(
    Table, WalkFaults,
    testing::Values(
        WalkFault{"GetRules", "get_Rules=0x8007000E", Failure("get_Rules", -2147024882), true, All},
        WalkFault{"NewEnum", "get__NewEnum=0x80004001", Failure("get__NewEnum", -2147467263), true, All},
        WalkFault{"Enumerator", "QueryInterface:IEnumVARIANT=0x80004002", Failure("QueryInterface", -2147467262), true,
                  All},
        WalkFault{"NextFailsMidWalk", "Next#2=0x80004005", Deleted("Vek.Firewall.Rules1") + DeleteDone(), false,
                  {"Vek.Firewall.Rules2", "Vek.Firewall.Rules3"}},
        WalkFault{"ElementNotARule", "QueryInterface:INetFwRule#1=0x80004002",
                  Deleted("Vek.Firewall.Rules2") + Deleted("Vek.Firewall.Rules3") + DeleteDone(), false,
                  {"Vek.Firewall.Rules1"}},
        WalkFault{"NameUnreadable", "get_Name#1=0x80004005",
                  Deleted("Vek.Firewall.Rules2") + Deleted("Vek.Firewall.Rules3") + DeleteDone(), false,
                  {"Vek.Firewall.Rules1"}},
        WalkFault{"RemoveRefused", "Remove#1=0x80070005",
                  NotDeleted("Vek.Firewall.Rules1") + Deleted("Vek.Firewall.Rules2") + Deleted("Vek.Firewall.Rules3") +
                      DeleteDone(),
                  false, {"Vek.Firewall.Rules1"}}),
    [](const testing::TestParamInfo<WalkFault>& info) { return std::string(info.param.label); });

}  // namespace

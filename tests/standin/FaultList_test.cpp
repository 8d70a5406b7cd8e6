// A fault stands for a call that did none of its work, so its code must be
// a failure: with a success code the stand-in would hand the program a null
// object and call it success.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/Faults.h"
#include "support/ToolRun.h"

namespace {

struct SuccessCode {
    const char* text;
    const char* badEntry;
};

TEST(FaultList, ASuccessCodeMakesTheListMalformed)
{
    const std::vector<SuccessCode> cases{
        {"get_Rules#1=0x0", "get_Rules#1=0x0"},
        {"get__NewEnum#1=0x0", "get__NewEnum#1=0x0"},
        {"CoCreateInstance:NetFwPolicy2#1=0", "CoCreateInstance:NetFwPolicy2#1=0"},
        {"Next#3=1", "Next#3=1"},                  // S_FALSE is a success too
        {"SysAllocString=0", "SysAllocString=0"},  // its code is never returned, yet the rule is the same
        {"get_Name=+5", "get_Name=+5"},
        {"Add=0x7FFFFFFF", "Add=0x7FFFFFFF"},  // the largest success
        {"Add=2147483647", "Add=2147483647"},
        {"Add=-1,Remove=0,Bogus", "Remove=0"},  // the first bad entry is named
    };
    for (const SuccessCode& c : cases) {
        const FaultList list = ParseFaultList(c.text);
        EXPECT_FALSE(list.ok()) << c.text;
        EXPECT_EQ(list.badEntry, c.badEntry) << c.text;
        EXPECT_TRUE(list.rules.empty()) << c.text;
    }
}

struct SuccessRun {
    const char* label;
    const char* faults;
};

void PrintTo(const SuccessRun& c, std::ostream* os) { *os << c.label; }

class SuccessCodeRun : public testing::TestWithParam<SuccessRun> {};

// The program as a user starts it. These lists once made the run crash on a
// null object; now the run does not start. The end-to-end case folders cannot
// hold this: their runners demand an empty standard error and the program's
// own exit path, and this list ends the process before main with one line on
// standard error and status 2.
TEST_P(SuccessCodeRun, StopsBeforeTheRunWithOneLineOnStandardError)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    const ToolResult result = folder.Run("1 1 1 1 1 1\n2\n3\n", {{"VEK_FIREWALL_FAULTS", GetParam().faults}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
    EXPECT_NE(result.err.find(std::string("\"") + GetParam().faults + "\""), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder.Store()));
}

INSTANTIATE_TEST_SUITE_P(Table, SuccessCodeRun,
                         testing::Values(SuccessRun{"GetRules", "get_Rules#1=0x0"},
                                         SuccessRun{"NewEnum", "get__NewEnum#1=0x0"},
                                         SuccessRun{"PolicyObject", "CoCreateInstance:NetFwPolicy2#1=0"}),
                         [](const testing::TestParamInfo<SuccessRun>& info) { return std::string(info.param.label); });

}  // namespace

// The close handler's answer in each state of the run: closing the window
// at the menu, at a question or at "按回车键退出。" ends the process at
// once; only a command in progress holds it, until its last line.
#include "platform/shared/CloseRequest.h"

#include <gtest/gtest.h>

namespace {

struct CloseCase {
    const char* state;
    RunActivity activity;
    CloseAnswer answer;
};

class CloseRequestTest : public testing::TestWithParam<CloseCase> {};

TEST_P(CloseRequestTest, AnswerFollowsTheRunsState)
{
    const CloseCase& c = GetParam();
    EXPECT_EQ(AnswerToClose(c.activity), c.answer) << c.state;
}

INSTANTIATE_TEST_SUITE_P(
    States, CloseRequestTest,
    testing::Values(
        CloseCase{"a command calls the firewall", {false, false}, CloseAnswer::WaitForRun},
        CloseCase{"the menu, a question or the wait for Enter", {true, false}, CloseAnswer::EndNow},
        CloseCase{"the run has said its last line", {false, true}, CloseAnswer::EndNow},
        CloseCase{"the last line said, then the wait for Enter", {true, true}, CloseAnswer::EndNow}));

}  // namespace

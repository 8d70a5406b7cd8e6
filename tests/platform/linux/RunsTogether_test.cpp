// Runs of the Linux program started together against one store: one run
// changes the firewall at a time (the change lock), a run that comes second
// says once that it waits and then works from what the first left, and a run
// killed while it holds the lock frees it.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/AddressLists.h"
#include "support/ConsoleLines.h"
#include "support/ToolRun.h"

namespace {

constexpr std::string_view WaitLine = "另一个 vek-firewall 正在更改防火墙规则，等待其完成…\n";
constexpr std::string_view UnchangedLine = "同步完成：无变化。\n";

// 4,000 addresses at 100 a rule: 40 rules, each run's output well within a
// pipe's buffer while it waits its turn.
constexpr std::size_t ListLines = 4000, PerRule = 100, WantedRules = ListLines / PerRule;
const std::vector<std::string> SyncArguments = {"sync", "--direction", "in", "--protocol", "tcp",
                                                "--action", "block", "--per-rule", "100"};

std::string LastLine(const std::string& out)
{
    const std::size_t end = out.empty() ? 0 : out.size() - 1;
    const std::size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
    return out.substr(start == std::string::npos ? 0 : start + 1);
}

class RunsTogether : public testing::TestWithParam<int> {};

TEST_P(RunsTogether, EachSyncWritesOnlyWhatTheOneBeforeLeft)
{
    ToolFolder folder;
    folder.WriteIpFile(Lines(Addresses(ListLines)));
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (int i = 0; i < GetParam(); ++i)
        runs.emplace_back(new ChildProcess(folder.Start({}, SyncArguments)));  // made in place: not movable
    int firsts = 0, unchanged = 0;
    for (std::unique_ptr<ChildProcess>& run : runs) {
        const ChildEnd end = run->Wait();
        const std::string& out = run->Out();
        SCOPED_TRACE(out.substr(0, 400));
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_EQ(run->Err(), "");
        EXPECT_LE(CountOf(out, WaitLine), 1u);
        if (LastLine(out) == "同步完成：新增 40 条，更新 0 条，删除 0 条规则。\n") ++firsts;
        if (LastLine(out) == UnchangedLine) {
            ++unchanged;
            EXPECT_EQ(CountOf(out, "已"), 0u);  // no rule added, updated or removed
        }
    }
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(unchanged, GetParam() - 1);
    const std::vector<std::string> names = folder.RuleNames();
    EXPECT_EQ(names.size(), WantedRules);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), WantedRules);
}

INSTANTIATE_TEST_SUITE_P(Syncs, RunsTogether, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Syncs"; });

// A run that comes while another holds the lock says so once, and waits.
TEST(RunsTogetherLock, SecondRunSaysOnceThatItWaitsThenWorksFromWhatTheFirstLeft)
{
    ToolFolder folder;
    folder.WriteIpFile(Lines(Addresses(50000)));
    const std::vector<std::string> oneARule = {"sync", "--direction", "in", "--protocol", "tcp",
                                               "--action", "block", "--per-rule", "1"};
    ChildProcess first = folder.Start({}, oneARule);
    ASSERT_TRUE(first.ReadUntil([](const std::string& out) { return CountOf(out, "已添加规则: ") >= 3; }));
    folder.WriteIpFile(Lines(Addresses(2)));
    ChildProcess second = folder.Start({}, oneARule);
    ASSERT_TRUE(second.ReadUntil([](const std::string& out) { return out.find(WaitLine) != std::string::npos; }));
    // Stopped, the first says what it did; the second then removes what the
    // shorter list no longer wants.
    first.Kill(SIGINT);
    const ChildEnd firstEnd = first.Wait();
    EXPECT_EQ(firstEnd.exitCode, ProblemReported);
    const ChildEnd secondEnd = second.Wait();
    EXPECT_EQ(secondEnd.exitCode, 0) << second.Out().substr(0, 400);
    EXPECT_EQ(CountOf(second.Out(), WaitLine), 1u);
    EXPECT_EQ(LastLine(second.Out()).rfind("同步完成：", 0), 0u) << LastLine(second.Out());
    EXPECT_EQ(folder.RuleNames(), (std::vector<std::string>{"Vek.Firewall.Rules1", "Vek.Firewall.Rules2"}));
}

// A run killed while it holds the lock frees it with its end: the next run
// does not wait, and finishes the job.
TEST(RunsTogetherLock, RunKilledHoldingTheLockFreesIt)
{
    ToolFolder folder;
    folder.WriteIpFile(Lines(Addresses(50000)));
    const std::vector<std::string> oneARule = {"sync", "--direction", "in", "--protocol", "tcp",
                                               "--action", "block", "--per-rule", "1"};
    ChildProcess killed = folder.Start({}, oneARule);
    ASSERT_TRUE(killed.ReadUntil([](const std::string& out) { return CountOf(out, "已添加规则: ") >= 3; }));
    killed.Kill(SIGKILL);
    EXPECT_EQ(killed.Wait().exitCode, 128 + SIGKILL);
    folder.WriteIpFile(Lines(Addresses(5)));
    const ToolResult next = folder.Run("", {}, oneARule);
    EXPECT_EQ(CountOf(next.out, WaitLine), 0u);
    EXPECT_EQ(LastLine(next.out).rfind("同步完成：", 0), 0u) << LastLine(next.out);
    EXPECT_EQ(folder.RuleNames().size(), 5u);
    EXPECT_EQ(LastLine(folder.Run("", {}, oneARule).out), UnchangedLine);
}

// Waiting for the lock, a request to stop ends the run with nothing done.
TEST(RunsTogetherLock, RequestToStopWhileWaitingEndsWithNothingDone)
{
    ToolFolder folder;
    folder.WriteIpFile(Lines(Addresses(50000)));
    const std::vector<std::string> oneARule = {"sync", "--direction", "in", "--protocol", "tcp",
                                               "--action", "block", "--per-rule", "1"};
    ChildProcess first = folder.Start({}, oneARule);
    ASSERT_TRUE(first.ReadUntil([](const std::string& out) { return CountOf(out, "已添加规则: ") >= 3; }));
    ChildProcess second = folder.Start({}, {"delete"});
    ASSERT_TRUE(second.ReadUntil([](const std::string& out) { return out.find(WaitLine) != std::string::npos; }));
    second.Kill(SIGINT);
    const ChildEnd secondEnd = second.Wait();
    EXPECT_EQ(secondEnd.exitCode, ProblemReported);
    EXPECT_EQ(second.Out(), std::string(WaitLine) + "操作已中断。\n");
    first.Kill(SIGINT);
    first.Wait();
    // The delete removed nothing: every rule the sync reported is there.
    EXPECT_EQ(folder.RuleNames().size(), CountOf(first.Out(), "已添加规则: "));
}

}  // namespace

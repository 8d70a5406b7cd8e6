// A request to stop (SIGINT, SIGTERM, SIGHUP) sent to the running program:
// the call in progress finishes, the command says what it did, then
// "操作已中断。", and the run ends with status 1 and everything given back.
// Also when the request comes while the program waits to write to a reader
// that has paused: that write once failed (EINTR), and every later line was
// lost with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/AddressLists.h"
#include "support/ConsoleLines.h"
#include "support/ToolRun.h"

#include <nlohmann/json.hpp>

namespace {

constexpr std::string_view InterruptedLine = "操作已中断。\n";
// Far more than are made before the signal arrives.
constexpr std::size_t ManyRules = 50000;

// What the signal stops: the menu's add or delete, the command line's sync
// (ManyRules addresses, one a rule), or a read of an answer.
enum class Stopped { Add, Delete, Sync, Read };

// When the signal is sent, once sendWhen has held.
enum class Output { Read, Blocked };

struct StopCase {
    const char* label;
    int signal;
    Stopped stopped;  // an add has ManyRules addresses, a delete ManyRules rules to remove
    const char* answers;  // typed before the signal, input then left open
    std::function<bool(const std::string&)> sendWhen;  // given standard output so far
    Output output = Output::Read;  // Blocked: the reader then pauses until a write waits
};

const std::vector<std::string> SyncArguments = {"sync", "--direction", "in", "--protocol", "tcp",
                                                "--action", "block", "--per-rule", "1"};
constexpr std::string_view SyncAddedLineStart = "已添加规则: ";

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class Interruption : public testing::TestWithParam<StopCase> {};

TEST_P(Interruption, SaysWhatWasDoneAndEnds)
{
    const StopCase& c = GetParam();
    ToolFolder folder;
    const bool adds = c.stopped == Stopped::Add || c.stopped == Stopped::Sync;
    folder.WriteIpFile(Lines(Addresses(adds ? ManyRules : 1)));
    if (c.stopped == Stopped::Delete) {
        std::vector<std::string> names;
        for (std::size_t i = 1; i <= ManyRules; ++i) names.push_back(RuleName(i));
        folder.SeedRules(names);
    }
    ChildProcess child = folder.Start({}, c.stopped == Stopped::Sync ? SyncArguments : std::vector<std::string>{});
    child.Send(c.answers);
    ASSERT_TRUE(child.ReadUntil(c.sendWhen)) << child.Out();
    if (c.output == Output::Blocked) child.LetOutputBlock();
    child.Kill(c.signal);
    const ChildEnd end = child.Wait();
    const std::string& out = child.Out();

    EXPECT_EQ(end.exitCode, ProblemReported);
    EXPECT_EQ(child.Err(), "");  // nothing leaked
    const std::size_t stored = folder.Rules().size();
    if (c.stopped == Stopped::Add) {
        // Every rule the store holds was reported, and the count line says so.
        EXPECT_GT(stored, 0u);
        EXPECT_LT(stored, ManyRules);
        EXPECT_EQ(CountOf(out, AddedLine), stored);
        EXPECT_TRUE(EndsWith(out, std::string(AddedLine) + AddedCountLine(1, static_cast<std::int64_t>(stored)) +
                                      std::string(InterruptedLine)))
            << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    } else if (c.stopped == Stopped::Sync) {
        // Each rule added has its own line, the last one the last rule
        // stored, then the counts of the sync cut short.
        EXPECT_GT(stored, 0u);
        EXPECT_LT(stored, ManyRules);
        EXPECT_EQ(CountOf(out, SyncAddedLineStart), stored);
        const std::size_t last = out.rfind(SyncAddedLineStart);
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(out.substr(last, out.find('\n', last) + 1 - last),
                  std::string(SyncAddedLineStart) + RuleName(stored) + "\n");
        EXPECT_TRUE(EndsWith(out, "同步失败：新增 " + std::to_string(stored) + " 条，更新 0 条，删除 0 条规则。\n" +
                                      std::string(InterruptedLine)))
            << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    } else if (c.stopped == Stopped::Delete) {
        const std::size_t removed = ManyRules - stored;
        EXPECT_GT(removed, 0u);
        EXPECT_GT(stored, 0u);
        EXPECT_EQ(CountOf(out, DeletedLineStart), removed);
        EXPECT_TRUE(EndsWith(out, RemovedCountLine(static_cast<std::int64_t>(removed)) + std::string(InterruptedLine)))
            << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    } else {
        // Waiting for an answer: only the line, and nothing added.
        EXPECT_EQ(stored, 0u);
        EXPECT_TRUE(EndsWith(out, "\n" + std::string(InterruptedLine))) << out;
        EXPECT_EQ(CountOf(out, InterruptedLine), 1u);
        EXPECT_EQ(CountOf(out, InvalidLine), 0u) << out;
        EXPECT_EQ(CountOf(out, LeaveLine), 0u) << out;
    }
}

bool SomeAdded(const std::string& out) { return CountOf(out, AddedLine) >= 5; }
bool SomeDeleted(const std::string& out) { return CountOf(out, DeletedLineStart) >= 5; }
bool SomeSynced(const std::string& out) { return CountOf(out, SyncAddedLineStart) >= 5; }
bool AtTheMenu(const std::string& out) { return EndsWith(out, MenuLastLine); }
bool AtTheDirectionQuestion(const std::string& out) { return EndsWith(out, "3. 同时添加\n"); }

INSTANTIATE_TEST_SUITE_P(
    Table, Interruption,
    testing::Values(StopCase{"SigintDuringAdd", SIGINT, Stopped::Add, "1 1 1 1 1 1\n", SomeAdded},
                    StopCase{"SigtermDuringAdd", SIGTERM, Stopped::Add, "1 3 2 2 1 1\n", SomeAdded},
                    StopCase{"SighupDuringDelete", SIGHUP, Stopped::Delete, "2\n", SomeDeleted},
                    StopCase{"SigintDuringSync", SIGINT, Stopped::Sync, "", SomeSynced},
                    StopCase{"SigintWhileAWriteWaitsDuringAdd", SIGINT, Stopped::Add, "1 1 1 1 1 1\n", SomeAdded,
                             Output::Blocked},
                    StopCase{"SighupWhileAWriteWaitsDuringDelete", SIGHUP, Stopped::Delete, "2\n", SomeDeleted,
                             Output::Blocked},
                    StopCase{"SigtermWhileAWriteWaitsDuringSync", SIGTERM, Stopped::Sync, "", SomeSynced,
                             Output::Blocked},
                    StopCase{"SigintAtTheMenu", SIGINT, Stopped::Read, "", AtTheMenu},
                    StopCase{"SigintAtAQuestion", SIGINT, Stopped::Read, "1\n", AtTheDirectionQuestion}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.label); });

// With --json nothing is written before the end, and an interrupted run
// still writes its object, with what it did: the store is watched instead of
// the output.
TEST(InterruptionJson, AnInterruptedSyncStillWritesItsObject)
{
    ToolFolder folder;
    folder.WriteIpFile(Lines(Addresses(ManyRules)));
    std::vector<std::string> arguments = SyncArguments;
    arguments.push_back("--json");
    ChildProcess child = folder.Start({}, arguments);
    // The store's file is made a moment before its table: until the table
    // is there, a look finds no rule.
    const auto storedSoFar = [&]() -> std::size_t {
        try {
            return folder.RuleNames().size();
        } catch (const std::exception&) {
            return 0;
        }
    };
    for (int look = 0; storedSoFar() < 5; ++look) {
        ASSERT_LT(look, 30000) << "the sync added no rule";
        ::usleep(10000);  // not <chrono>: it does not build with the GBK execution character set
    }
    child.Kill(SIGINT);
    const ChildEnd end = child.Wait();
    EXPECT_EQ(end.exitCode, ProblemReported);
    EXPECT_EQ(child.Err(), "");
    const std::string& out = child.Out();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
    const nlohmann::json run = nlohmann::json::parse(out);
    const std::size_t stored = folder.Rules().size();
    EXPECT_TRUE(run["interrupted"].get<bool>());
    EXPECT_FALSE(run["clean"].get<bool>());
    EXPECT_EQ(run["exitStatus"], 1);
    EXPECT_EQ(run["counts"]["added"].get<std::size_t>(), stored);
    EXPECT_EQ(run["changes"].size(), stored);
    EXPECT_LT(stored, ManyRules);
    EXPECT_EQ(run["messages"].back(), "\xE6\x93\x8D\xE4\xBD\x9C\xE5\xB7\xB2\xE4\xB8\xAD\xE6\x96\xAD\xE3\x80\x82");  // 操作已中断。

    // And the schema takes it.
    const std::filesystem::path written = folder.Dir() / "run.json";
    std::ofstream(written, std::ios::binary) << out;
    const ToolResult check = RunProcess(
        "/usr/bin/python3",
        {"-c",
         "import json, sys, jsonschema; jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))",
         VEK_RUN_SCHEMA, written.string()},
        folder.Dir(), {}, "");
    EXPECT_EQ(check.exitCode, 0) << check.err;
}

}  // namespace

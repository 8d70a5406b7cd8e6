// The case checker both runners use: what it lets pass on each program, what
// a failure shows, the files the write mode leaves and the summary line.
// Narrow literals here are code page 936, as the program writes; case files
// are UTF-8 (Utf8(u8"...")).
#include "support/CaseCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/CodePage936.h"
#include "support/ToolRun.h"

namespace {

namespace fs = std::filesystem;

TranscriptCase MenuCase()
{
    TranscriptCase c;
    c.name = "menu";
    c.folder = "cases/menu";
    c.expectedStdout = Utf8(u8"菜单\n输入错误\n");
    c.expectedExitStatus = 1;
    return c;
}

SeenRun Written(std::string out) { return SeenRun{std::move(out), "", 1, "", {}, ""}; }

TEST(CaseCheck, EachProgramPassesWithItsOwnLineEnds)
{
    EXPECT_EQ(CaseProblems(MenuCase(), Written("菜单\n输入错误\n"), LinuxLineEnd), "");
    EXPECT_EQ(CaseProblems(MenuCase(), Written("菜单\r\n输入错误\r\n"), WindowsLineEnd), "");
}

struct Fault {
    const char* what;
    SeenRun run;
    std::string_view lineEnd;
    std::vector<std::string> shown;  // parts the message must hold
};

TEST(CaseCheck, AFailureNamesEachDifferenceAndWhatTheProgramWrote)
{
    const Fault faults[] = {
        {"text", Written("菜单\n输入正确\n"), LinuxLineEnd,
         {"standard output differs from cases/menu/stdout", Utf8(u8"- 输入错误\n+ 输入正确\n"), "exit status 1;",
          "standard output as in the diff above"}},
        {"a bare LF from the .exe", Written("菜单\r\n输入错误\n"), WindowsLineEnd,
         {"in its line ends only (each line should end with CR LF)", Utf8(u8"- 输入错误<CR>\n+ 输入错误\n")}},
        {"CR LF from the Linux program", Written("菜单\r\n输入错误\n"), LinuxLineEnd,
         {Utf8(u8"- 菜单\n+ 菜单<CR>\n")}},
        {"standard error", {"菜单\n输入错误\n", "leaked 1 object\n", 1, "", {}, ""}, LinuxLineEnd,
         {"standard error is not empty\n", "standard error:\n@@ line 1\n+ leaked 1 object\n",
          "standard output as expected"}},
        {"exit status", {"菜单\n输入错误\n", "", 0, "", {}, ""}, LinuxLineEnd,
         {"exit status 0, expected 1\n", "what the program wrote: exit status 0;"}},
        {"stopped", {"", "", 124, "", 120, ""}, WindowsLineEnd, {"did not end within 120 s and was stopped"}},
        {"rules", {"菜单\n输入错误\n", "", 1, "Vek.Firewall.Rules1\n", {}, ""}, LinuxLineEnd,
         {"the rules in the store differ from cases/menu/rules", "+ Vek.Firewall.Rules1\n",
          "stored:\nVek.Firewall.Rules1\n"}},
    };
    for (const Fault& fault : faults) {
        const std::string problems = CaseProblems(MenuCase(), fault.run, fault.lineEnd);
        for (const std::string& part : fault.shown)
            EXPECT_NE(problems.find(part), std::string::npos) << fault.what << ": no \"" << part << "\" in:\n"
                                                                << problems;
    }
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CaseCheck, WritingLeavesWhatTheCheckThenPasses)
{
    const ToolFolder scratch;
    TranscriptCase c = MenuCase();
    c.folder = scratch.Dir();
    std::ofstream(c.folder / "rules") << "old\n";
    std::ofstream(c.folder / "exit-status") << "1\n";

    const SeenRun run{"菜单\r\n删除了\r\n", "", 0, "", {}, ""};
    ASSERT_EQ(WriteExpectedFiles(c, run, WindowsLineEnd), "");
    EXPECT_EQ(Read(c.folder / "stdout"), Utf8(u8"菜单\n删除了\n"));
    EXPECT_FALSE(fs::exists(c.folder / "rules"));
    EXPECT_FALSE(fs::exists(c.folder / "exit-status"));

    const SeenRun other{"\xB2\xCB\n", "", 2, "Vek.Firewall.Rules1\n", {}, ""};
    ASSERT_EQ(WriteExpectedFiles(c, other, LinuxLineEnd), "");
    EXPECT_EQ(Read(c.folder / "rules"), "Vek.Firewall.Rules1\n");
    EXPECT_EQ(Read(c.folder / "exit-status"), "2\n");

    c.expectedStdout = Read(c.folder / "stdout");
    c.expectedExitStatus = 2;
    c.expectedRules = {ParseRuleLine("Vek.Firewall.Rules1", true)};
    SeenRun again = other;
    again.rules = FormatRules(c.expectedRules);
    EXPECT_EQ(CaseProblems(c, again, LinuxLineEnd), "");
}

TEST(CaseCheck, WritingRefusesARunThatWentWrong)
{
    const ToolFolder scratch;
    TranscriptCase c = MenuCase();
    c.folder = scratch.Dir();
    const SeenRun runs[] = {{"x\n", "leaked\n", 0, "", {}, ""}, {"x\n", "", 124, "", 60, ""}, {"\xFF\n", "", 0, "", {}, ""}};
    for (const SeenRun& run : runs) {
        EXPECT_NE(WriteExpectedFiles(c, run, LinuxLineEnd), "") << run.out << run.err;
        EXPECT_FALSE(fs::exists(c.folder / "stdout"));
    }
}

TEST(CaseTally, SummaryListsSkippedAndFailedCases)
{
    CaseTally tally;
    tally.Passed();
    tally.Skipped("ip-utf8-bom", "Wine cannot do this\nsecond line");
    tally.Failed("menu-zero-is-rejected");
    tally.Passed();
    EXPECT_TRUE(tally.AnyFailed());
    EXPECT_EQ(tally.Summary(),
              "1 skipped:\n  ip-utf8-bom: Wine cannot do this\n"
              "1 failed:\n  menu-zero-is-rejected\n"
              "2 passed, 1 failed, 1 skipped\n");
    EXPECT_EQ(CaseTally().Summary(), "0 passed, 0 failed, 0 skipped\n");
}

}  // namespace

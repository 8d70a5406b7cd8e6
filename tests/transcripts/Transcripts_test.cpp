// Every case folder under tests/transcripts, run against the Linux program and
// checked by the case checker both runners share (support/CaseCheck.h).
//
// With VEK_TRANSCRIPTS_WRITE=1 in the environment each case instead writes
// its stdout, rules and exit-status files from what the program did, and is
// reported as skipped. Read every changed file before committing it.
//
// At the end it prints the summary both runners print: each skipped case with
// its reason, each failed one, then "N passed, M failed, K skipped".
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/CaseCheck.h"
#include "support/CaseFolder.h"
#include "support/ToolRun.h"

namespace {

namespace fs = std::filesystem;

// The parameter is the folder's path as text: gtest cannot print a fs::path.
class Transcripts : public testing::TestWithParam<std::string> {};

TEST_P(Transcripts, Case)
{
    const TranscriptCase c = LoadCase(GetParam());
    if (c.windowsOnly) GTEST_SKIP() << "windows-only: " << *c.windowsOnly;

    ToolFolder folder;
    PlaceCaseFiles(c, folder.Dir());
    if (!c.seed.empty())
        folder.Seed(c.seed, c.earlierStore ? ToolFolder::StoreShape::Earlier : ToolFolder::StoreShape::Current);
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : c.environment) env[name] = value;
    const std::vector<std::string> before = FolderListing(folder.Dir());
    const ToolResult result = folder.Run(c.stdinBytes, env, c.arguments);
    // Listed before the rules are read back, which may make files of its own.
    std::vector<std::string> made = MadeSince(before, FolderListing(folder.Dir()));
    const SeenRun seen{result.out, result.err, result.exitCode, FormatRules(folder.Rules()), {},
                       fs::canonical(folder.Dir()).string() + "/", std::move(made)};

    if (WritingExpectedFiles()) {
        const std::string refused = WriteExpectedFiles(c, seen, LinuxLineEnd);
        if (!refused.empty()) FAIL() << refused;
        GTEST_SKIP() << "wrote the expected files of " << c.name << " from this run";
    }
    const std::string problems = CaseProblems(c, seen, LinuxLineEnd);
    if (!problems.empty()) ADD_FAILURE() << problems;
}

// gtest names hold letters, digits and underscores only.
std::string TestName(const testing::TestParamInfo<std::string>& info)
{
    std::string name = fs::path(info.param).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::vector<std::string> Folders()
{
    std::vector<std::string> folders;
    for (const fs::path& folder : CaseFolders(VEK_TRANSCRIPTS_DIR)) folders.push_back(folder.string());
    return folders;
}

INSTANTIATE_TEST_SUITE_P(Linux, Transcripts, testing::ValuesIn(Folders()), TestName);

// Feeds the tally as gtest ends each case, keeping a skipped one's reason.
class CaseSummary : public testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (result.skipped()) reason_ = result.message();
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        const testing::TestResult& result = *test.result();
        if (result.Failed())
            tally_.Failed(CaseName(test));
        else if (result.Skipped())
            tally_.Skipped(CaseName(test), reason_);
        else
            tally_.Passed();
        reason_.clear();
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        std::fputs(tally_.Summary().c_str(), stdout);
        std::fflush(stdout);
    }

private:
    // The folder's name; gtest prints the parameter as a quoted path.
    static std::string CaseName(const testing::TestInfo& test)
    {
        std::string param = test.value_param() != nullptr ? test.value_param() : test.name();
        if (param.size() >= 2 && param.front() == '"' && param.back() == '"') param = param.substr(1, param.size() - 2);
        return fs::path(param).filename().string();
    }

    CaseTally tally_;
    std::string reason_;
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CaseSummary);
    return RUN_ALL_TESTS();
}

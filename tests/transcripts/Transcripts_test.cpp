// Every case folder under tests/transcripts, run against the Linux program:
// standard output byte for byte, standard error empty, the exit status and
// the rules left in the store.
//
// With VEK_TRANSCRIPTS_WRITE=1 in the environment each case instead writes
// its stdout, rules and exit-status files from what the program did, and is
// reported as skipped. Read every changed file before committing it.
//
// At the end it prints one summary line, "N passed, M failed, K skipped", and
// each skipped case with its reason, as the runner of the .exe under Wine does.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/CaseFolder.h"
#include "support/CodePage936.h"
#include "support/TextDiff.h"
#include "support/ToolRun.h"

namespace {

namespace fs = std::filesystem;

bool Writing()
{
    const char* write = std::getenv("VEK_TRANSCRIPTS_WRITE");
    return write != nullptr && std::string(write) == "1";
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Writes the file, or removes it when its content is the default.
void WriteOrRemove(const fs::path& path, const std::string& bytes, const std::string& byDefault)
{
    if (bytes == byDefault)
        fs::remove(path);
    else
        WriteFile(path, bytes);
}

// The parameter is the folder's path as text: gtest cannot print a fs::path.
class Transcripts : public testing::TestWithParam<std::string> {};

TEST_P(Transcripts, Case)
{
    const TranscriptCase c = LoadCase(GetParam());
    if (c.windowsOnly) GTEST_SKIP() << "windows-only: " << *c.windowsOnly;

    ToolFolder folder;
    PlaceCaseFiles(c, folder.Dir());
    if (!c.seed.empty()) folder.Seed(c.seed);
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : c.environment) env[name] = value;
    const ToolResult result = folder.Run(c.stdinBytes, env, c.arguments);
    const std::vector<CaseRule> rules = folder.Rules();

    if (Writing()) {
        WriteFile(c.folder / "stdout", CodePage936ToUtf8(result.out));
        WriteOrRemove(c.folder / "stderr", CodePage936ToUtf8(result.err), "");
        WriteOrRemove(c.folder / "rules", FormatRules(rules), "");
        WriteOrRemove(c.folder / "exit-status", std::to_string(result.exitCode) + "\n", "0\n");
        GTEST_SKIP() << "wrote the expected files of " << c.name << " from this run";
    }

    if (result.out != Utf8ToCodePage936(c.expectedStdout))
        ADD_FAILURE() << "standard output differs from " << (c.folder / "stdout").string() << " (as UTF-8):\n"
                      << LineDiff(c.expectedStdout, CodePage936ToUtf8(result.out));
    if (result.err != Utf8ToCodePage936(c.expectedStderr))
        ADD_FAILURE() << "standard error differs from " << (c.folder / "stderr").string() << " (as UTF-8):\n"
                      << LineDiff(c.expectedStderr, CodePage936ToUtf8(result.err));
    EXPECT_EQ(result.exitCode, c.expectedExitStatus) << "exit status";
    const std::string expectedRules = FormatRules(c.expectedRules), storedRules = FormatRules(rules);
    if (storedRules != expectedRules)
        ADD_FAILURE() << "the rules in the store differ from " << (c.folder / "rules").string() << ":\n"
                      << LineDiff(expectedRules, storedRules) << "expected:\n"
                      << expectedRules << "stored:\n"
                      << storedRules;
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

// Counts the cases by how they ended, and keeps each skipped one's reason.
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
            ++failed_;
        else if (result.Skipped())
            skipped_.push_back(CaseName(test) + ": " + reason_.substr(0, reason_.find('\n')));
        else
            ++passed_;
        reason_.clear();
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (!skipped_.empty()) {
            std::printf("%zu skipped:\n", skipped_.size());
            for (const std::string& line : skipped_) std::printf("  %s\n", line.c_str());
        }
        std::printf("%d passed, %d failed, %zu skipped\n", passed_, failed_, skipped_.size());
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

    int passed_ = 0;
    int failed_ = 0;
    std::vector<std::string> skipped_;
    std::string reason_;
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CaseSummary);
    return RUN_ALL_TESTS();
}

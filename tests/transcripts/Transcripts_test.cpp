// Every case folder under tests/transcripts, run against the Linux program:
// standard output byte for byte, standard error empty, the exit status and
// the rules left in the store.
//
// With VEK_TRANSCRIPTS_WRITE=1 in the environment each case instead writes
// its stdout, rules and exit-status files from what the program did, and is
// reported as skipped. Read every changed file before committing it.
#include <gtest/gtest.h>

#include <cctype>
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
    if (c.ipFile) fs::copy(*c.ipFile, folder.Dir() / "ip.txt", fs::copy_options::recursive);
    if (!c.seed.empty()) folder.Seed(c.seed);
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : c.environment) env[name] = value;
    const ToolResult result = folder.Run(c.stdinBytes, env);
    const std::vector<CaseRule> rules = folder.Rules();

    EXPECT_EQ(result.err, "") << "standard error";
    if (Writing()) {
        WriteFile(c.folder / "stdout", CodePage936ToUtf8(result.out));
        WriteOrRemove(c.folder / "rules", FormatRules(rules), "");
        WriteOrRemove(c.folder / "exit-status", std::to_string(result.exitCode) + "\n", "0\n");
        GTEST_SKIP() << "wrote the expected files of " << c.name << " from this run";
    }

    if (result.out != Utf8ToCodePage936(c.expectedStdout))
        ADD_FAILURE() << "standard output differs from " << (c.folder / "stdout").string() << " (as UTF-8):\n"
                      << LineDiff(c.expectedStdout, CodePage936ToUtf8(result.out));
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

}  // namespace

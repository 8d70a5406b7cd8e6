// The preflight's lines that a case folder cannot hold: a refused entry as
// its line shows it, for every shape of a cut, and a refused line of 50 MB.
// (tests/transcripts holds the preflight's whole runs.)
#include "firewall/Preflight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConsoleLines.h"
#include "support/ToolRun.h"

namespace {

struct ShownCase {
    const char* label;
    std::string entry;    // code page 936 bytes
    std::wstring shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.label; }

class RefusedEntry : public testing::TestWithParam<ShownCase> {};

TEST_P(RefusedEntry, IsShownCutToTwoHundredCharacters)
{
    EXPECT_EQ(ShownEntry(GetParam().entry), GetParam().shown);
}

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::wstring Repeat(std::wstring_view piece, std::size_t times)
{
    std::wstring text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::wstring Of(std::size_t length) { return L"…（共 " + std::to_wstring(length) + L" 个字符）"; }

const std::string A199(199, 'a');
const std::wstring WideA199(199, L'a');

// "\xD6\xD0" is 中 and "\xCE\xC4" is 文 in code page 936; "\x81\x40" is 丂,
// a character whose trail byte is the ASCII '@'.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedEntry,
    testing::Values(
        ShownCase{"Empty", "", L""},
        ShownCase{"ExactlyTwoHundred", std::string(200, 'a'), std::wstring(200, L'a')},
        ShownCase{"TwoHundredAndOne", std::string(201, 'a'), std::wstring(200, L'a') + Of(201)},
        ShownCase{"LongerThanTheBytesDecoded", std::string(5000, '9'), std::wstring(200, L'9') + Of(5000)},
        ShownCase{"TwoHundredDoubleByteCharacters", Repeat("\xD6\xD0", 200), Repeat(L"\u4e2d", 200)},
        ShownCase{"DoubleByteCharacterEndsAtTheCut", A199 + "\xD6\xD0", WideA199 + L"\u4e2d"},
        ShownCase{"DoubleByteCharactersAcrossTheCut", A199 + "\xD6\xD0\xCE\xC4", WideA199 + L"\u4e2d" + Of(201)},
        ShownCase{"OddByteOffsetAtTheCut", "a" + Repeat("\xD6\xD0", 300), L"a" + Repeat(L"\u4e2d", 199) + Of(301)},
        ShownCase{"DoubleByteCountedPastTheBytesDecoded", Repeat("\xCE\xC4", 3000), Repeat(L"\u6587", 200) + Of(3000)},
        ShownCase{"AsciiTrailByteAtTheCut", A199 + "\x81\x40" "b", WideA199 + L"\u4e02" + Of(201)},
        // A byte that is not valid is one character, shown as the decoding
        // replaces it; so is a lead byte whose next byte cannot follow it.
        ShownCase{"InvalidByteAtTheCut", A199 + "\xFF" "b", WideA199 + L"\uFFFD" + Of(201)},
        ShownCase{"LeadByteWithoutItsTrailAtTheCut", A199 + "\x81" "0", WideA199 + L"\uFFFD" + Of(201)},
        ShownCase{"InvalidBytesCountedPastTheBytesDecoded", std::string(1000, '\xFF'),
                  std::wstring(200, L'\uFFFD') + Of(1000)},
        ShownCase{"ControlCharactersAreShownAsQuestionMarks", std::string(300, '\x1B'),
                  std::wstring(200, L'?') + Of(300)}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.label); });

ToolResult RunWithin(const ToolFolder& folder, const char* kilobytes, std::string_view stdinBytes)
{
    const std::string limit = std::string("ulimit -v ") + kilobytes + " && exec \"$0\"";
    return RunProcess("/bin/sh", {"-c", limit, VEK_FIREWALL_EXE}, folder.Dir(), folder.Environment(), stdinBytes);
}

constexpr std::int32_t InvalidArgument = -2147024809;  // E_INVALIDARG

// A refused line of 50 MB was once echoed whole: 50 MB of output and a peak
// of 835 MB, and under a memory limit its text was lost and the next line ran
// into the refusal line. Now the line is cut, and the run fits in 700,000 KB
// of address space, where the whole echo did not. (Filter the *Heavy* suites
// out where such a file matters.)
TEST(PreflightHeavy, FiftyMegabyteRefusedLineIsShownCutWithinAMemoryLimit)
{
    const char* const limit = "700000";
    ToolFolder control;
    control.WriteIpFile("192.0.2.1\n");
    if (CountOf(RunWithin(control, limit, "1 1 1 1 1 1\n3\n").out, AddedLine) != 2)
        GTEST_SKIP() << "the program does not run in this much address space here (a sanitizer build?)";

    constexpr std::size_t Length = 50 * 1000 * 1000;
    ToolFolder folder;
    folder.WriteIpFile(std::string(Length, 'x') + "\n");
    const ToolResult result = RunWithin(folder, limit, "1 1 1 1 1 1\n3\n");
    const std::string refused =
        "ip.txt 第 1 行被防火墙拒绝: " + std::string(200, 'x') + "…（共 " + std::to_string(Length) + " 个字符）\n";
    // A failed call ends the run, the refusal's call the last line but one.
    EXPECT_TRUE(EndsWith(result.out, refused + FailureLines("put_RemoteAddresses", InvalidArgument)))
        << result.out.substr(0, 4000);
    EXPECT_LT(result.out.size(), 4000u);
    ExpectCleanRun(result, ProblemReported);
    EXPECT_TRUE(folder.Rules().empty());
}

}  // namespace

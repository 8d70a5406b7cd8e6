#include "addresses/IpFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string_view>

#include "support/AddressLists.h"
#include "support/ConsoleLines.h"
#include "support/PeakMemory.h"
#include "support/StoreDatabase.h"
#include "support/StreamSwap.h"
#include "support/ToolRun.h"

namespace {

using Entries = std::vector<std::string>;

Entries Strings(const AddressList& list) { return Entries(list.begin(), list.end()); }

struct FileCase {
    const char* label;
    std::string bytes;
    Entries entries;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.label; }

class IpFileBytes : public testing::TestWithParam<FileCase> {};

TEST_P(IpFileBytes, EntriesAndCountAgree)
{
    const FileCase& c = GetParam();
    ToolFolder folder;
    folder.WriteIpFile(c.bytes);
    const std::string path = (folder.Dir() / "ip.txt").string();

    std::ostringstream out;
    Entries entries;
    {
        StreamSwap swap(std::cout, out.rdbuf());
        entries = Strings(ReadIpFile(path));
    }
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(CountIpFileLines(path), static_cast<std::int32_t>(c.entries.size()));
    EXPECT_EQ(out.str(), "");
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, IpFileBytes,
    testing::Values(
        FileCase{"Empty", "", {}},
        FileCase{"TwoLinesLf", "1.1.1.1\n2.2.2.2\n", {"1.1.1.1", "2.2.2.2"}},
        FileCase{"NoFinalLineEnd", "1.1.1.1\n2.2.2.2", {"1.1.1.1", "2.2.2.2"}},
        FileCase{"EmptyLineBetween", "1.1.1.1\n\n2.2.2.2\n", {"1.1.1.1", "", "2.2.2.2"}},
        FileCase{"LoneLf", "\n", {""}},
        FileCase{"TwoLf", "\n\n", {"", ""}},
        FileCase{"CrLf", "1.1.1.1\r\n2.2.2.2\r\n", {"1.1.1.1", "2.2.2.2"}},
        FileCase{"CrInsideLineKept", "1.1\r1.1\n\r\r\n", {"1.1\r1.1", "\r"}},
        FileCase{"FinalCrWithoutLfKept", "1.1.1.1\r", {"1.1.1.1\r"}},
        FileCase{"BlanksKept", " 1.1.1.1\t\n\t2.2.2.2 \n", {" 1.1.1.1\t", "\t2.2.2.2 "}},
        FileCase{"Utf8BomKept", "\xEF\xBB\xBF" "1.1.1.1\n", {"\xEF\xBB\xBF" "1.1.1.1"}},
        FileCase{"Utf16ReadAsBytes", "\xFF\xFE" "1\0.\0\n\0"s, {"\xFF\xFE" "1\0.\0"s, "\0"s}},
        FileCase{"CtrlZEndsContent", "1.1.1.1\n2.2\x1A" ".2.2\n3.3.3.3\n", {"1.1.1.1", "2.2"}},
        FileCase{"CtrlZAtLineStart", "1.1.1.1\n\x1A" "2.2.2.2\n", {"1.1.1.1"}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.label); });

// Lines that cross the reader's internal chunks, with CR LF split between two.
TEST(IpFile, LongFileAcrossChunksKeepsEveryEntry)
{
    ToolFolder folder;
    std::string bytes;
    Entries expected;
    for (int i = 0; i < 20000; ++i) {
        std::string entry = std::to_string(i % 256) + "." + std::to_string(i) + ".0.0/16";
        expected.push_back(entry);
        bytes += entry + "\r\n";
    }
    bytes += std::string(70000, 'x');  // one line longer than a chunk, with no line end
    expected.push_back(std::string(70000, 'x'));
    folder.WriteIpFile(bytes);
    const std::string path = (folder.Dir() / "ip.txt").string();
    EXPECT_EQ(Strings(ReadIpFile(path)), expected);
    EXPECT_EQ(CountIpFileLines(path), 20001);
}

TEST(IpFile, MissingFileOrFolderCannotBeOpened)
{
    ToolFolder folder;
    const std::string missing = (folder.Dir() / "ip.txt").string();
    const std::string dir = (folder.Dir() / "sub").string();
    std::filesystem::create_directory(dir);
    for (const std::string& path : {missing, dir}) {
        std::ostringstream out;
        Entries entries;
        {
            StreamSwap swap(std::cout, out.rdbuf());
            entries = Strings(ReadIpFile(path));
            EXPECT_EQ(CountIpFileLines(path), 0) << path;
        }
        EXPECT_TRUE(entries.empty()) << path;
        EXPECT_EQ(out.str(), "无法打开文件: " + path + "\n") << path;
    }
}

}  // namespace

// ---- Hostile address files, through the program ------------------------------
//
// The suites named *Heavy write or read files of a hundred megabytes; filter
// them out with --gtest_filter=-*Heavy* (or ctest -E Heavy) where that matters.

namespace {

constexpr std::int32_t InvalidArgument = -2147024809;  // E_INVALIDARG, as the firewall refuses a value
const std::string OnePerRuleThenLeave = "1 1 1 1 1 1\n3\n";

TEST(IpFileHeavy, HundredMegabyteFileIsCountedInTheBannerWithoutKeepingIt)
{
    ToolFolder folder;
    const std::int32_t lines = WriteLargeIpFile(folder.Dir() / "ip.txt", 100 * MiB);
    MeasuredRun counted = folder.RunMeasured("3\n");
    EXPECT_NE(counted.result.out.find(CountLine(lines)), std::string::npos) << counted.result.out;
    EXPECT_TRUE(EndsWith(counted.result.out, LeaveLine));
    ExpectCleanRun(counted.result);
    ExpectPeakBelow(counted.peakKilobytes, 64 * MiB, "count_100MiB");
}

// The number of entries by the address file's line rules, worked out here on
// its own: LF ends a line, a final line without LF counts when not empty, and
// 0x1A ends the content.
std::int32_t EntryCount(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::int32_t count = static_cast<std::int32_t>(CountOf(bytes, "\n"));
    if (!bytes.empty() && bytes.back() != '\n') ++count;
    return count;
}

struct OddFileCase {
    const char* label;
    std::string bytes;
    std::int32_t count;  // the banner count, known from how the bytes were made
};

void PrintTo(const OddFileCase& c, std::ostream* os) { *os << c.label; }

// About 1 MiB of random lines.
OddFileCase RandomLinesCase()
{
    std::mt19937 random(20261221);
    return {"RandomLines", RandomLines(random, 4096), 4096};
}

// Three random lines, then 0x1A, then 1 MiB of random bytes of every value
// (LF and 0x1A among them) that must not count.
OddFileCase CtrlZBeforeRandomBytesCase()
{
    std::mt19937 random(20261222);
    std::string bytes = RandomLines(random, 3) + "\n\x1A";
    for (int i = 0; i < (1 << 20); ++i) bytes += static_cast<char>(random() & 0xFF);
    return {"CtrlZBeforeRandomBytes", bytes, 3};
}

class IpFileOddFile : public testing::TestWithParam<OddFileCase> {};

// Files that are not lists of addresses: counted by the line rules, and the
// first entry refused by the firewall ends the run with nothing stored.
TEST_P(IpFileOddFile, IsCountedAndItsFirstEntryRefused)
{
    const OddFileCase& c = GetParam();
    ASSERT_EQ(EntryCount(c.bytes), c.count);
    ToolFolder folder;
    folder.WriteIpFile(c.bytes);
    MeasuredRun run = folder.RunMeasured(OnePerRuleThenLeave);
    EXPECT_NE(run.result.out.find(CountLine(c.count)), std::string::npos) << run.result.out;
    EXPECT_TRUE(EndsWith(run.result.out, FailureLines("put_RemoteAddresses", InvalidArgument))) << run.result.out;
    EXPECT_EQ(CountOf(run.result.out, AddedLine), 0u);
    ExpectCleanRun(run.result, ProblemReported);
    EXPECT_TRUE(folder.Rules().empty());
    EXPECT_EQ(StoreDatabase(folder.Store(), StoreDatabase::Access::ReadOnly).IntegrityCheck(), "ok");
    ExpectPeakBelow(run.peakKilobytes, 64 * MiB + 30 * static_cast<long>(c.bytes.size()), c.label);
}

INSTANTIATE_TEST_SUITE_P(Table, IpFileOddFile, testing::Values(RandomLinesCase(), CtrlZBeforeRandomBytesCase()),
                         [](const testing::TestParamInfo<OddFileCase>& info) { return info.param.label; });

}  // namespace

#include "addresses/IpFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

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

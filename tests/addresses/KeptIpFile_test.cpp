// The banner's count reads the file and keeps its text for the command after
// it: that command takes the text without a second read while the name names
// the same unchanged file, and reads afresh when anything wrote, replaced or
// removed it meanwhile, even a rewrite of the same size whose time of last
// write was set back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "addresses/IpFile.h"
#include "platform/ReadFaults.h"
#include "support/StreamSwap.h"
#include "support/ToolRun.h"
#include "support/Utf16.h"

namespace {

using Entries = std::vector<std::string>;

Entries Strings(const AddressList& list) { return Entries(list.begin(), list.end()); }

// Counts the reads of every file while it lives.
class ReadCounter {
public:
    ReadCounter()
    {
        SetBeforeRead([this](std::uint64_t) { ++reads_; });
    }
    ~ReadCounter() { SetBeforeRead({}); }
    ReadCounter(const ReadCounter&) = delete;
    ReadCounter& operator=(const ReadCounter&) = delete;
    int reads() const { return reads_; }

private:
    std::atomic<int> reads_{0};
};

// The file's text and what the read wrote.
struct Read {
    AddressList list;
    std::string written;
};

Read ReadWith(const std::filesystem::path& path, KeptIpFile& kept)
{
    Read read;
    std::ostringstream out;
    StreamSwap swap(std::cout, out.rdbuf());
    read.list = ReadIpFile(path, nullptr, &kept);
    read.written = out.str();
    return read;
}

const std::string Before = "1.1.1.1\r\n2.2.2.2\r\n";

struct KeptCase {
    const char* label;
    std::string bytes;
    Entries entries;
};
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.label; }

class KeptIpFileTaken : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptIpFileTaken, CommandTakesTheBannersTextWithoutReadingAgain)
{
    const KeptCase& c = GetParam();
    ToolFolder folder;
    folder.WriteIpFile(c.bytes);
    const std::filesystem::path path = folder.Dir() / "ip.txt";
    KeptIpFile kept;
    const IpFileCount count = CountIpFileLines(path, kept);
    EXPECT_EQ(count.lines, c.entries.size());
    EXPECT_EQ(count.problem, "");
    EXPECT_TRUE(kept.Holds());

    const ReadCounter counter;
    const Read read = ReadWith(path, kept);
    EXPECT_EQ(counter.reads(), 0);
    EXPECT_EQ(Strings(read.list), c.entries);
    EXPECT_EQ(read.list.status(), IpFileStatus::Read);
    EXPECT_EQ(read.written, "");
    EXPECT_FALSE(kept.Holds()) << "the text is the command's now";
}

INSTANTIATE_TEST_SUITE_P(Table, KeptIpFileTaken,
                         testing::Values(KeptCase{"Plain", Before, {"1.1.1.1", "2.2.2.2"}},
                                         KeptCase{"Utf16", Utf16File(u"1.1.1.1\r\n\u4E2D\r\n"), {"1.1.1.1", "\xD6\xD0"}},
                                         KeptCase{"Empty", "", {}}),
                         [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.label); });

struct ChangeCase {
    const char* label;
    void (*change)(const std::filesystem::path&);
    Entries entries;  // what the command must see; none with status CannotOpen
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Same size, and the time of last write set back to what it was.
void RewriteKeepingSizeAndTime(const std::filesystem::path& path)
{
    const auto time = std::filesystem::last_write_time(path);
    WriteBytes(path, "3.3.3.3\r\n4.4.4.4\r\n");
    std::filesystem::last_write_time(path, time);
}

// Another file of the same size and time of last write renamed over it.
void RenameOverKeepingSizeAndTime(const std::filesystem::path& path)
{
    const std::filesystem::path other = path.parent_path() / "ip.new";
    WriteBytes(other, "5.5.5.5\r\n6.6.6.6\r\n");
    std::filesystem::last_write_time(other, std::filesystem::last_write_time(path));
    std::filesystem::rename(other, path);
}

void Append(const std::filesystem::path& path) { WriteBytes(path, Before + "7.7.7.7\r\n"); }

void Remove(const std::filesystem::path& path) { std::filesystem::remove(path); }

class KeptIpFileChanged : public testing::TestWithParam<ChangeCase> {};

TEST_P(KeptIpFileChanged, CommandReadsTheFileAfresh)
{
    const ChangeCase& c = GetParam();
    ToolFolder folder;
    const std::filesystem::path path = folder.Dir() / "ip.txt";
    folder.WriteIpFile(Before);
    // Past a tick of the file system's clock, so that a change after the
    // banner moves the file's change time.
    usleep(50'000);
    KeptIpFile kept;
    ASSERT_EQ(CountIpFileLines(path, kept).lines, 2u);
    ASSERT_TRUE(kept.Holds());

    c.change(path);
    const Read read = ReadWith(path, kept);
    EXPECT_FALSE(kept.Holds());
    if (c.entries.empty()) {
        EXPECT_EQ(read.list.status(), IpFileStatus::CannotOpen);
        EXPECT_TRUE(read.written.starts_with("无法打开文件: ")) << read.written;
    } else {
        EXPECT_EQ(read.list.status(), IpFileStatus::Read);
        EXPECT_EQ(Strings(read.list), c.entries);
        EXPECT_EQ(read.written, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptIpFileChanged,
    testing::Values(ChangeCase{"RewrittenKeepingSizeAndTime", RewriteKeepingSizeAndTime, {"3.3.3.3", "4.4.4.4"}},
                    ChangeCase{"RenamedOverKeepingSizeAndTime", RenameOverKeepingSizeAndTime, {"5.5.5.5", "6.6.6.6"}},
                    ChangeCase{"AppendedTo", Append, {"1.1.1.1", "2.2.2.2", "7.7.7.7"}},
                    ChangeCase{"Removed", Remove, {}}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

// Another name is read as itself, and the kept text is freed first.
TEST(KeptIpFile, AnotherNameIsReadAsItself)
{
    ToolFolder folder;
    folder.WriteIpFile(Before);
    const std::filesystem::path other = folder.Dir() / "other.txt";
    WriteBytes(other, "8.8.8.8\n");
    KeptIpFile kept;
    ASSERT_EQ(CountIpFileLines(folder.Dir() / "ip.txt", kept).lines, 2u);
    const Read read = ReadWith(other, kept);
    EXPECT_EQ(Strings(read.list), Entries{"8.8.8.8"});
    EXPECT_FALSE(kept.Holds());
}

// A read that fails at the banner keeps nothing, and the banner's line says
// why as the count's would.
TEST(KeptIpFile, FailedReadKeepsNothing)
{
    ToolFolder folder;
    folder.WriteIpFile(Before);
    const std::filesystem::path path = folder.Dir() / "ip.txt";
    SetReadFaults({{5, 5}});
    KeptIpFile kept;
    const IpFileCount kept_count = CountIpFileLines(path, kept);
    const IpFileCount counted = CountIpFileLines(path);
    SetReadFaults({});
    EXPECT_FALSE(kept.Holds());
    EXPECT_EQ(kept_count.lines, 0u);
    EXPECT_NE(kept_count.problem, "");
    EXPECT_EQ(kept_count.problem, counted.problem);
}

}  // namespace

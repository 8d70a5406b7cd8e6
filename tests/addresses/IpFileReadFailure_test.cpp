// A read of the address file that fails, or a file that changes while it is
// read: the file's text is never taken as its content. Nothing is read as the
// end of the file but a read of no bytes; the line says why; no command
// changes anything, whichever thread's piece the failure is in.
#include "addresses/IpFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "addresses/PieceRead.h"
#include "platform/ReadFaults.h"
#include "support/StreamSwap.h"
#include "support/ToolRun.h"
#include "support/Utf16.h"

namespace {

using namespace std::literals;

// The line, as the program writes it, for a file whose read failed.
std::string CannotReadLine(const std::filesystem::path& file, const std::string& reason)
{
    return "读取文件失败: " + file.string() + "；原因: " + reason + "\n";
}

// Faults and the hook before each read, in effect for one scope.
class ReadSeam {
public:
    explicit ReadSeam(std::vector<ReadFault> faults, std::function<void(std::uint64_t)> before = {})
    {
        SetReadFaults(std::move(faults));
        SetBeforeRead(std::move(before));
    }
    ~ReadSeam()
    {
        SetReadFaults({});
        SetBeforeRead({});
    }
    ReadSeam(const ReadSeam&) = delete;
    ReadSeam& operator=(const ReadSeam&) = delete;
};

// What ReadIpFile and CountIpFileLines gave for one file.
struct Outcome {
    IpFileStatus status;
    std::uint64_t entries;
    std::string written;
    IpFileCount count;
};

Outcome ReadAndCount(const std::filesystem::path& path)
{
    Outcome outcome{};
    std::ostringstream out;
    {
        StreamSwap swap(std::cout, out.rdbuf());
        const AddressList list = ReadIpFile(path);
        outcome.status = list.status();
        outcome.entries = list.size();
    }
    outcome.written = out.str();
    return outcome;
}

struct FailureCase {
    const char* label;
    std::string bytes;
    ReadFault fault;
    std::string reason;  // as the line gives it
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

const std::string ThreeLines = "192.0.2.1\n10.0.0.0/24\n10.0.1.0/24\n";
const std::string ThreeLinesUtf16 = Utf16File(u"192.0.2.1\n10.0.0.0/24\n10.0.1.0/24\n");

class IpFileReadFails : public testing::TestWithParam<FailureCase> {};

// The read and the banner's count both refuse the file with the same line; a
// read error is given its reason as an open failure would be.
TEST_P(IpFileReadFails, NoEntriesAndTheLineSaysWhy)
{
    const FailureCase& c = GetParam();
    ToolFolder folder;
    folder.WriteIpFile(c.bytes);
    const std::filesystem::path path = folder.Dir() / "ip.txt";
    const ReadSeam seam({c.fault});

    Outcome outcome = ReadAndCount(path);
    EXPECT_EQ(outcome.status, IpFileStatus::CannotRead);
    EXPECT_EQ(outcome.entries, 0u);
    EXPECT_EQ(outcome.written, CannotReadLine(path, c.reason));

    const IpFileCount count = CountIpFileLines(path);
    EXPECT_EQ(count.problem + "\n", CannotReadLine(path, c.reason));
    EXPECT_EQ(count.lines, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IpFileReadFails,
    testing::Values(FailureCase{"FirstByte", ThreeLines, {0, EIO}, "错误代码 5"},
                    FailureCase{"InTheByteOrderMarksRead", "\xEF\xBB\xBF" + ThreeLines, {2, EIO}, "错误代码 5"},
                    FailureCase{"MidLine", ThreeLines, {20, EIO}, "错误代码 5"},
                    FailureCase{"LastByte", ThreeLines, {ThreeLines.size() - 1, EIO}, "错误代码 5"},
                    FailureCase{"Utf16MidLine", ThreeLinesUtf16, {40, EIO}, "错误代码 5"},
                    FailureCase{"Utf16LastByte", ThreeLinesUtf16, {2 * ThreeLines.size() + 1, EIO}, "错误代码 5"},
                    FailureCase{"LockedOut", ThreeLines, {20, EWOULDBLOCK}, "文件正被另一个程序使用"},
                    FailureCase{"Refused", ThreeLines, {20, EACCES}, "没有读取权限"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

// A fault past the content's end (after a 0x1A, or past the file) is never
// reached: the file reads as ever.
TEST(IpFileReadFails, AFaultPastTheContentsEndIsNotReached)
{
    ToolFolder folder;
    folder.WriteIpFile("192.0.2.1\n\x1A" "10.0.0.0/24\n");
    const std::filesystem::path path = folder.Dir() / "ip.txt";
    const ReadSeam seam({{14, EIO}, {1000, EIO}});
    const Outcome outcome = ReadAndCount(path);
    EXPECT_EQ(outcome.status, IpFileStatus::Read);
    EXPECT_EQ(outcome.entries, 1u);
    EXPECT_EQ(outcome.written, "");
    EXPECT_EQ(CountIpFileLines(path).problem, "");
    EXPECT_EQ(CountIpFileLines(path).lines, 1u);
}

void Append(const std::filesystem::path& path)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << "203.0.113.9\n";
}

// The same bytes written again in place: the size stays, the time of the
// last write moves on.
void RewriteInPlace(const std::filesystem::path& path)
{
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "1", 1, 0), 1);
    close(fd);
}

void Shorten(const std::filesystem::path& path) { std::filesystem::resize_file(path, 12); }

struct ChangeCase {
    const char* label;
    std::string bytes;
    std::uint64_t at;  // the change is made before the first read from this offset on
    void (*change)(const std::filesystem::path&);
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class IpFileChangedWhileRead : public testing::TestWithParam<ChangeCase> {};

// Another program writes the file while it is read (Linux keeps no writer
// out): the read and the count refuse it, whatever the change.
TEST_P(IpFileChangedWhileRead, IsRefusedWithItsOwnLine)
{
    const ChangeCase& c = GetParam();
    ToolFolder folder;
    folder.WriteIpFile(c.bytes);
    const std::filesystem::path path = folder.Dir() / "ip.txt";
    const std::string line = CannotReadLine(path, "文件在读取时被更改");

    for (const bool count : {false, true}) {
        SCOPED_TRACE(count ? "the count" : "the read");
        // A time of last write well in the past, so that a write now moves it
        // even on a file system whose clock ticks coarsely.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        // Pieces are read on several threads: only one of them reaches c.at.
        std::atomic<bool> changed{false};
        const ReadSeam seam({}, [&](std::uint64_t offset) {
            if (offset >= c.at && !changed.exchange(true)) c.change(path);
        });
        if (count) {
            const IpFileCount counted = CountIpFileLines(path);
            EXPECT_EQ(counted.problem + "\n", line);
        } else {
            const Outcome outcome = ReadAndCount(path);
            EXPECT_EQ(outcome.status, IpFileStatus::CannotRead);
            EXPECT_EQ(outcome.written, line);
        }
        EXPECT_TRUE(changed);
        folder.WriteIpFile(c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, IpFileChangedWhileRead,
    testing::Values(ChangeCase{"AppendedToBeforeTheFirstRead", ThreeLines, 0, Append},
                    ChangeCase{"RewrittenInPlaceAfterItsHead", ThreeLines, 3, RewriteInPlace},
                    ChangeCase{"ShortenedAfterItsHead", ThreeLines, 3, Shorten},
                    ChangeCase{"Utf16AppendedTo", ThreeLinesUtf16, 2, Append},
                    ChangeCase{"LargeRewrittenInPlaceInItsLastPiece", std::string(20 << 20, '\n') + ThreeLines,
                               19 << 20, RewriteInPlace}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

// --- The real program, on a file read in several pieces at once ---

constexpr std::size_t MiB = std::size_t{1} << 20;

// About 40 MiB of addresses, one a line: read in five pieces of 8 MiB and
// counted in eight of 5 MiB on a machine with that many processors.
const std::string& LargeFile()
{
    static const std::string text = [] {
        std::string bytes;
        bytes.reserve(40 * MiB + 64);
        char line[32];
        for (std::uint32_t i = 0; bytes.size() < 40 * MiB; ++i) {
            const int length = std::snprintf(line, sizeof line, "10.%u.%u.%u\n", (i >> 16) & 0xFF, (i >> 8) & 0xFF,
                                             i & 0xFF);
            bytes.append(line, static_cast<std::size_t>(length));
        }
        return bytes;
    }();
    return text;
}

struct PieceCase {
    std::string label;
    std::size_t (*offset)(std::size_t size);
    std::vector<std::string> command;
};
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.label; }

std::size_t InTheFirstPiece(std::size_t) { return 1000; }
std::size_t InAMiddlePiece(std::size_t size) { return size / 2 + 7; }
std::size_t InTheLastPiece(std::size_t size) { return size - 5; }

const std::vector<std::string> Settings = {"--direction", "in", "--protocol", "any", "--action", "allow",
                                           "--per-rule", "10000"};
std::vector<std::string> Command(const std::string& name, bool whatIf)
{
    std::vector<std::string> arguments{name};
    arguments.insert(arguments.end(), Settings.begin(), Settings.end());
    if (whatIf) arguments.push_back("--what-if");
    return arguments;
}

class LargeIpFileReadFails : public testing::TestWithParam<PieceCase> {};

// A read error in any piece of a large file ends the command before it
// changes anything: a rule made by an earlier run stays as it was, and the
// preview shows nothing. Today's fault, were a failure the end of the file,
// would add or sync the part before it.
TEST_P(LargeIpFileReadFails, CommandChangesNothing)
{
    const PieceCase& c = GetParam();
    const std::string& text = LargeFile();
    // With fewer than three processors the file is read in fewer pieces; the
    // offsets still fail a read, and the command must still change nothing.
    if (ThreadsFor(text.size(), true) < 3)
        std::cout << "note: read in " << ThreadsFor(text.size(), true) << " piece(s) on this machine\n";
    ToolFolder folder;
    folder.WriteIpFile(text);
    CaseRule earlier;
    earlier.name = "Vek.Firewall.Rules1";
    earlier.remoteAddresses = "192.0.2.1";
    folder.Seed({earlier});
    const std::vector<CaseRule> before = folder.Rules();

    const std::string faults = "ReadFile@" + std::to_string(c.offset(text.size())) + "=5";
    const ToolResult result = folder.Run("", {{"VEK_FIREWALL_FAULTS", faults}}, c.command);
    EXPECT_EQ(result.out, CannotReadLine("ip.txt", "错误代码 5"));
    ExpectCleanRun(result, ProblemReported);
    EXPECT_EQ(folder.Rules(), before);
}

std::vector<PieceCase> PieceCases()
{
    std::vector<PieceCase> cases;
    const struct {
        const char* label;
        std::size_t (*offset)(std::size_t);
    } pieces[] = {{"FirstPiece", InTheFirstPiece}, {"MiddlePiece", InAMiddlePiece}, {"LastPiece", InTheLastPiece}};
    const struct {
        const char* label;
        std::vector<std::string> command;
    } commands[] = {{"Add", Command("add", false)}, {"Sync", Command("sync", false)},
                    {"AddWhatIf", Command("add", true)}, {"SyncWhatIf", Command("sync", true)}};
    for (const auto& command : commands)
        for (const auto& piece : pieces)
            cases.push_back({std::string(command.label) + "In" + piece.label, piece.offset, command.command});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, LargeIpFileReadFails, testing::ValuesIn(PieceCases()),
                         [](const testing::TestParamInfo<PieceCase>& info) { return info.param.label; });

}  // namespace

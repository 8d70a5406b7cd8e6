// The address file: the line rules, the encodings Windows tools save it in,
// names that are not regular files, and files larger than memory.
#include "addresses/IpFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
#include "support/Utf16.h"

namespace {

using namespace std::literals;
using Entries = std::vector<std::string>;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

Entries Strings(const AddressList& list) { return Entries(list.begin(), list.end()); }

struct FileCase {
    const char* label;
    std::string bytes;
    Entries entries;
    std::uint64_t nulLine = 0;  // the line of the first entry with a NUL byte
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
    AddressList list;
    {
        StreamSwap swap(std::cout, out.rdbuf());
        list = ReadIpFile(path);
    }
    EXPECT_EQ(Strings(list), c.entries);
    EXPECT_EQ(list.status(), IpFileStatus::Read);
    EXPECT_EQ(list.LineWithNul(), c.nulLine);
    EXPECT_EQ(CountIpFileLines(path).lines, c.entries.size());
    EXPECT_EQ(out.str(), "");
}

// The same case behind 1.2 MB of lines of one address, after any byte order
// mark: a file that size is read in several pieces.
FileCase Enlarged(const FileCase& c)
{
    constexpr std::size_t Lines = 150000;
    std::string lines;
    for (std::size_t i = 0; i < Lines; ++i) lines += "0.0.0.0\n";
    std::string mark, rest = c.bytes;
    if (rest.starts_with("\xEF\xBB\xBF")) {
        mark = rest.substr(0, 3);
    } else if (rest.starts_with("\xFF\xFE") || rest.starts_with("\xFE\xFF")) {
        mark = rest.substr(0, 2);
        lines = Utf16File(std::u16string(lines.begin(), lines.end()), rest[0] == '\xFE').substr(2);
    }
    FileCase large{c.label, mark + lines + rest.substr(mark.size()), Entries(Lines, "0.0.0.0"), 0};
    large.entries.insert(large.entries.end(), c.entries.begin(), c.entries.end());
    if (c.nulLine != 0) large.nulLine = c.nulLine + Lines;
    return large;
}

TEST_P(IpFileBytes, EntriesAndCountAgreeInALargeFile)
{
    const FileCase c = Enlarged(GetParam());
    ToolFolder folder;
    folder.WriteIpFile(c.bytes);
    const std::string path = (folder.Dir() / "ip.txt").string();
    const AddressList list = ReadIpFile(path);
    EXPECT_EQ(Strings(list), c.entries);
    EXPECT_EQ(list.LineWithNul(), c.nulLine);
    EXPECT_EQ(CountIpFileLines(path).lines, c.entries.size());
}

auto Label = [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.label); };

INSTANTIATE_TEST_SUITE_P(
    LineRules, IpFileBytes,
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
        FileCase{"CtrlZEndsContent", "1.1.1.1\n2.2\x1A" ".2.2\n3.3.3.3\n", {"1.1.1.1", "2.2"}},
        FileCase{"CtrlZAtLineStart", "1.1.1.1\n\x1A" "2.2.2.2\n", {"1.1.1.1"}},
        FileCase{"NulKeptAndItsLineNamed", "1.1.1.1\n2\0.2\n\0\n"s, {"1.1.1.1", "2\0.2"s, "\0"s}, 2},
        FileCase{"NulOnFirstLine", "\0"s, {"\0"s}, 1},
        FileCase{"NulAfterCtrlZNotSeen", "1.1.1.1\n\x1A\0\n"s, {"1.1.1.1"}}),
    Label);

// The bytes of 业 (U+4E1A) in code page 936; its UTF-16 form holds a 0x1A byte.
const std::string Ye = "\xD2\xB5";

INSTANTIATE_TEST_SUITE_P(
    Encodings, IpFileBytes,
    testing::Values(
        FileCase{"Utf8BomSkipped", "\xEF\xBB\xBF" "1.1.1.1\r\n2.2.2.2\r\n", {"1.1.1.1", "2.2.2.2"}},
        FileCase{"Utf8BomAlone", "\xEF\xBB\xBF", {}},
        FileCase{"Utf8BomThenLineEnd", "\xEF\xBB\xBF\n", {""}},
        FileCase{"Utf8BomLaterKept", "1.1.1.1\n\xEF\xBB\xBF" "2.2.2.2\n", {"1.1.1.1", "\xEF\xBB\xBF" "2.2.2.2"}},
        FileCase{"HalfUtf8BomKept", "\xEF\xBB" "1\n", {"\xEF\xBB" "1"}},
        FileCase{"Utf16LittleEndianCrLf", Utf16File(u"1.1.1.1\r\n2.2.2.2\r\n"), {"1.1.1.1", "2.2.2.2"}},
        FileCase{"Utf16BigEndianCrLf", Utf16File(u"1.1.1.1\r\n2.2.2.2\r\n", true), {"1.1.1.1", "2.2.2.2"}},
        FileCase{"Utf16NoFinalLineEnd", Utf16File(u"1.1.1.1\n2.2.2.2"), {"1.1.1.1", "2.2.2.2"}},
        FileCase{"Utf16BomAlone", Utf16File(u""), {}},
        FileCase{"Utf16OddByteAfterLastLine", Utf16File(u"1.1.1.1\r\n") + "2", {"1.1.1.1", "?"}},
        FileCase{"Utf16OddByteInsideLine", Utf16File(u"1.1.1.1") + "\n", {"1.1.1.1?"}},
        FileCase{"Utf16CtrlZEndsContent", Utf16File(u"1.1.1.1\r\n\x1A" "2.2.2.2\r\n"), {"1.1.1.1"}},
        FileCase{"Utf16ByteOfCtrlZInsideACharacter", Utf16File(u"\u4E1A\r\n1.1.1.1\r\n"), {Ye, "1.1.1.1"}},
        FileCase{"Utf16BigEndianChinese", Utf16File(u"\u4E2D\u56FD\n", true), {"\xD6\xD0\xB9\xFA"}},
        FileCase{"Utf16UnencodableIsQuestionMark", Utf16File(u"1.1.1.1\u0E01\n"), {"1.1.1.1?"}},
        FileCase{"Utf16SurrogatePairIsTwoUnits", Utf16File(u"\U0001F600\n"), {"??"}},
        FileCase{"Utf16UnpairedSurrogate", Utf16File(u"\xD800" "1\n"), {"?1"}},
        FileCase{"Utf16NulCharacter", Utf16File(u"1.1.1.1\r\n2.2.2.2\0\r\n"sv), {"1.1.1.1", "2.2.2.2\0"s}, 2}),
    Label);

// Lines that cross the reader's internal chunks, with CR LF split between two.
TEST(IpFile, LongFileAcrossChunksKeepsEveryEntry)
{
    ToolFolder folder;
    std::string bytes;
    Entries expected;
    for (int i = 0; i < 40000; ++i) {
        std::string entry = std::to_string(i % 256) + "." + std::to_string(i) + ".0.0/16";
        expected.push_back(entry);
        bytes += entry + "\r\n";
    }
    bytes += std::string(600000, 'x');  // one line longer than a chunk, with no line end
    expected.push_back(std::string(600000, 'x'));
    folder.WriteIpFile(bytes);
    const std::string path = (folder.Dir() / "ip.txt").string();
    EXPECT_EQ(Strings(ReadIpFile(path)), expected);
    EXPECT_EQ(CountIpFileLines(path).lines, expected.size());
}

// A UTF-16 file over several chunks of conversion, with line ends and
// double-byte characters on the seams wherever they fall.
TEST(IpFile, LongUtf16FileAcrossChunksKeepsEveryEntry)
{
    std::u16string text;
    Entries expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        text += std::u16string(number.begin(), number.end()) + u"\u4E2D" + (i % 3 == 0 ? u"\n" : u"\r\n");
        expected.push_back(number + "\xD6\xD0");
    }
    ToolFolder folder;
    folder.WriteIpFile(Utf16File(text));
    const std::string path = (folder.Dir() / "ip.txt").string();
    EXPECT_EQ(Strings(ReadIpFile(path)), expected);
    EXPECT_EQ(CountIpFileLines(path).lines, expected.size());
}

// ---- Names that cannot be read ------------------------------------------------

struct NotAFileCase {
    const char* label;
    std::function<void(const std::filesystem::path&)> make;  // given the ip.txt path
    const char* reason;                                       // as the program gives it
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.label; }

class IpFileNotAFile : public testing::TestWithParam<NotAFileCase> {};

// Runs the program as ToolFolder::Run does, started by a command that takes
// the program as its last argument (a time limit, a memory limit).
ToolResult RunThrough(const ToolFolder& folder, std::vector<std::string> command, std::string_view stdinBytes)
{
    command.push_back(VEK_FIREWALL_EXE);
    const std::string program = command.front();
    command.erase(command.begin());
    return RunProcess(program, command, folder.Dir(),
                      {{"VEK_FIREWALL_STORE", folder.Store().string()}, {"VEK_FIREWALL_ADMIN", "1"},
                       {"VEK_FIREWALL_FAULTS", ""}},
                      stdinBytes);
}

// A pipe without a writer once kept the program from reaching the menu, and
// /dev/zero kept it reading for ever; the time limit turns either into a
// failure.
TEST_P(IpFileNotAFile, CannotBeOpened)
{
    ToolFolder folder;
    const std::filesystem::path ip = folder.Dir() / "ip.txt";
    GetParam().make(ip);
    ToolResult result = RunThrough(folder, {"/usr/bin/timeout", "60"}, "1\n3\n");
    EXPECT_NE(result.out.find(CountLine(0)), std::string::npos) << result.out;
    const std::string dir = std::filesystem::canonical(folder.Dir()).string();
    EXPECT_EQ(CountOf(result.out, CannotOpenLines(dir, GetParam().reason)), 1u) << result.out;
    EXPECT_EQ(CountOf(result.out, NoAddressLine), 0u) << result.out;
    EXPECT_TRUE(EndsWith(result.out, LeaveLine)) << result.out;
    ExpectCleanRun(result, ProblemReported);

    std::ostringstream out;
    std::wostringstream wide;
    AddressList list;
    {
        StreamSwap swap(std::cout, out.rdbuf());
        WideStreamSwap swapWide(std::wcout, wide.rdbuf());
        list = ReadIpFile(ip.string());
    }
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.status(), IpFileStatus::CannotOpen);
    EXPECT_EQ(out.str(), "无法打开文件: " + ip.string() + "\n");
    EXPECT_NE(wide.str().find(L"；原因: "), std::wstring::npos);
    EXPECT_EQ(CountIpFileLines(ip.string()).lines, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IpFileNotAFile,
    testing::Values(NotAFileCase{"Missing", [](const std::filesystem::path&) {}, "文件不存在"},
                    NotAFileCase{"Folder", [](const std::filesystem::path& ip) { std::filesystem::create_directory(ip); },
                                 "不是普通文件"},
                    NotAFileCase{"FifoWithoutWriter",
                                 [](const std::filesystem::path& ip) { ASSERT_EQ(mkfifo(ip.c_str(), 0600), 0); },
                                 "不是普通文件"},
                    NotAFileCase{"LinkToDevZero",
                                 [](const std::filesystem::path& ip) { std::filesystem::create_symlink("/dev/zero", ip); },
                                 "不是普通文件"},
                    NotAFileCase{"LinkToDevNull",
                                 [](const std::filesystem::path& ip) { std::filesystem::create_symlink("/dev/null", ip); },
                                 "不是普通文件"},
                    NotAFileCase{"DanglingLink",
                                 [](const std::filesystem::path& ip) {
                                     std::filesystem::create_symlink(ip.parent_path() / "gone", ip);
                                 },
                                 "文件不存在"}),
    [](const testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.label); });

// Root reads a file whatever its mode, so as root the program is started
// without the two capabilities that let it (setpriv, from util-linux).
TEST(IpFile, FileWithoutReadPermissionSaysSo)
{
    ToolFolder folder;
    const std::filesystem::path ip = folder.Dir() / "ip.txt";
    folder.WriteIpFile("192.0.2.1\n");
    std::filesystem::permissions(ip, std::filesystem::perms::none);
    std::vector<std::string> command = {"/usr/bin/env"};
    if (geteuid() == 0) command = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
    const ToolResult result = RunThrough(folder, command, "1\n3\n");
    if (result.out.empty()) GTEST_SKIP() << "the program could not be started without those capabilities: " << result.err;
    const std::string dir = std::filesystem::canonical(folder.Dir()).string();
    EXPECT_EQ(CountOf(result.out, CannotOpenLines(dir, "没有读取权限")), 1u) << result.out;
    EXPECT_EQ(CountOf(result.out, NoAddressLine), 0u) << result.out;
    EXPECT_TRUE(EndsWith(result.out, LeaveLine)) << result.out;
    ExpectCleanRun(result, ProblemReported);
}

// ---- A file that changes while the add command asks --------------------------

struct ChangeCase {
    const char* label;
    std::size_t emptyLines;  // after the two addresses: enough makes a file of many reads
    std::function<void(const std::filesystem::path&)> change;  // given the ip.txt path
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class IpFileChangedDuringQuestions : public testing::TestWithParam<ChangeCase> {};

void WriteWhole(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The address file changes while the add command waits for its last answer:
// the command goes on with the entries it read. A file held mapped rather
// than read would show the new bytes, or end the program with SIGBUS once the
// file is shorter than what was mapped.
TEST_P(IpFileChangedDuringQuestions, CommandKeepsTheEntriesItRead)
{
    constexpr std::string_view PerRuleQuestion = "请输入每个规则包含的IP或IP段的数量：\n";
    const ChangeCase& c = GetParam();
    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n2.2.2.2\n" + std::string(c.emptyLines, '\n'));
    ChildProcess child = folder.Start();
    child.Send("1 1 1 1 1\n");
    ASSERT_TRUE(child.ReadUntil([&](const std::string& out) { return EndsWith(out, PerRuleQuestion); }))
        << child.Out();

    c.change(folder.Dir() / "ip.txt");
    child.Send("1\n3\n");
    child.CloseInput();
    const ChildEnd ended = child.Wait();
    EXPECT_EQ(CountOf(child.Out(), AddedLine), 3u) << child.Out();
    EXPECT_TRUE(EndsWith(child.Out(), LeaveLine)) << child.Out();
    EXPECT_EQ(child.Err(), "");
    EXPECT_EQ(ended.exitCode, 0);
    Entries made;
    for (const CaseRule& rule : folder.Rules()) made.push_back(rule.remoteAddresses);
    EXPECT_EQ(made, (Entries{"1.1.1.1", "2.2.2.2"}));
}

void Truncate(const std::filesystem::path& ip) { WriteWhole(ip, "9.9.9.9\n"); }

void RewriteInPlace(const std::filesystem::path& ip)
{
    std::fstream file(ip, std::ios::in | std::ios::out | std::ios::binary);
    file.write("8.8.8.8\n8.8.8.8\n", 16);
}

void RenameOver(const std::filesystem::path& ip)
{
    WriteWhole(ip.parent_path() / "ip.new", "7.7.7.7\n");
    std::filesystem::rename(ip.parent_path() / "ip.new", ip);
}

constexpr std::size_t LargeSize = 2 << 20;

INSTANTIATE_TEST_SUITE_P(Table, IpFileChangedDuringQuestions,
                         testing::Values(ChangeCase{"SmallTruncated", 0, Truncate},
                                         ChangeCase{"SmallRewrittenInPlace", 0, RewriteInPlace},
                                         ChangeCase{"LargeTruncated", LargeSize, Truncate},
                                         ChangeCase{"LargeRewrittenInPlace", LargeSize, RewriteInPlace},
                                         ChangeCase{"LargeRenamedOver", LargeSize, RenameOver}),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

// Whether this process has a descriptor open on path.
bool HoldsOpen(const std::filesystem::path& path)
{
    const std::filesystem::path wanted = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == wanted) return true;
    }
    return false;
}

// The file is read through and closed before ReadIpFile returns: while its
// entries are in use, no descriptor keeps the file (or a lease on it) held.
TEST(IpFile, FileIsClosedWhileItsEntriesAreInUse)
{
    for (const std::size_t emptyLines : {std::size_t{0}, LargeSize}) {
        ToolFolder folder;
        folder.WriteIpFile("1.1.1.1\n2.2.2.2\n" + std::string(emptyLines, '\n'));
        const std::filesystem::path ip = folder.Dir() / "ip.txt";
        const AddressList list = ReadIpFile(ip.string());
        EXPECT_EQ(list.size(), 2 + emptyLines);
        EXPECT_FALSE(HoldsOpen(ip)) << emptyLines << " empty lines";
    }
}

// ---- Files larger than memory -------------------------------------------------

// Makes path `size` bytes long without writing the rest, which then reads as
// NUL bytes. False when the file system cannot keep such a file sparse.
bool ExtendSparse(const std::filesystem::path& path, std::uint64_t size)
{
    if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) return false;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && status.st_blocks * 512 < (64 << 20)) return true;
    std::filesystem::remove(path);
    return false;
}

// The reader once reserved the file's size up front and aborted on this file.
TEST(IpFile, SparseFileOf64GiBEndingAtCtrlZMakesOneRule)
{
    ToolFolder folder;
    const std::filesystem::path ip = folder.Dir() / "ip.txt";
    folder.WriteIpFile("1.1.1.1\n\x1A");
    if (!ExtendSparse(ip, 64 * GiB)) GTEST_SKIP() << "this file system cannot hold a sparse 64 GiB file";

    EXPECT_EQ(Strings(ReadIpFile(ip.string())), Entries{"1.1.1.1"});
    EXPECT_EQ(CountIpFileLines(ip.string()).lines, 1u);
    ToolResult result = folder.Run("1 1 1 1 1 1\n3\n");
    EXPECT_NE(result.out.find(CountLine(1)), std::string::npos) << result.out;
    EXPECT_EQ(CountOf(result.out, AddedLine), 2u) << result.out;
    EXPECT_TRUE(EndsWith(result.out, LeaveLine)) << result.out;
    ExpectCleanRun(result);
    const std::vector<CaseRule> rules = folder.Rules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].remoteAddresses, "1.1.1.1");
}

// With 256 MiB of address space the program runs, but cannot hold 1 GiB of
// text: each add says so and the menu comes back.
TEST(IpFile, OutOfMemoryWhileReadingIsReportedAndTheRunGoesOn)
{
    const std::vector<std::string> limit = {"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\""};
    ToolFolder control;
    control.WriteIpFile("1.1.1.1\n2.2.2.2\n3.3.3.3\n4.4.4.4\n5.5.5.5\n");
    const ToolResult small = RunThrough(control, limit, "1 1 1 1 1 5\n3\n");
    if (CountOf(small.out, AddedLine) != 2 || !EndsWith(small.out, LeaveLine))
        GTEST_SKIP() << "the program does not run in 256 MiB of address space here (a sanitizer build?)";

    ToolFolder folder;
    const std::filesystem::path ip = folder.Dir() / "ip.txt";
    folder.WriteIpFile("1.1.1.1\n");
    if (!ExtendSparse(ip, GiB)) GTEST_SKIP() << "this file system cannot hold a sparse 1 GiB file";
    ToolResult result = RunThrough(folder, limit, "1\n1\n3\n");
    EXPECT_NE(result.out.find(CountLine(2)), std::string::npos) << result.out;
    EXPECT_EQ(CountOf(result.out, OutOfMemoryLine), 2u) << result.out;
    EXPECT_EQ(CountOf(result.out, MenuLastLine), 3u) << result.out;  // the menu came back after each add
    EXPECT_TRUE(EndsWith(result.out, LeaveLine)) << result.out;
    ExpectCleanRun(result, ProblemReported);
    EXPECT_TRUE(folder.Rules().empty());
}

// The banner once showed a negative count past 2^31 lines. The file is 2 GiB
// of real bytes; filter the test out with -*Heavy* where that matters.
TEST(IpFileHeavy, MoreThan2To31LinesAreCountedInTheBanner)
{
    ToolFolder folder;
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder.Dir(), error);
    if (error || space.available < 4 * GiB) GTEST_SKIP() << "needs 4 GiB free beside the test's folder";
    constexpr std::uint64_t Lines = (std::uint64_t{1} << 31) + 5;
    {
        std::ofstream file(folder.Dir() / "ip.txt", std::ios::binary);
        const std::string block(16 << 20, '\n');
        for (std::uint64_t written = 0; written < Lines; written += block.size())
            file.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), Lines - written)));
        ASSERT_TRUE(file.good());
    }
    ToolResult result = folder.Run("3\n");
    EXPECT_NE(result.out.find(CountLine(Lines)), std::string::npos) << result.out;
    EXPECT_TRUE(EndsWith(result.out, LeaveLine)) << result.out;
    ExpectCleanRun(result);
}

// Whole runs with the encodings and NUL entries are case folders under
// tests/transcripts/ (ip-*).

}  // namespace

// ---- Hostile address files, through the program ------------------------------
//
// The suites named *Heavy write or read files of a hundred megabytes; filter
// them out with --gtest_filter=-*Heavy* (or ctest -E Heavy) where that matters.

namespace {

constexpr std::int32_t InvalidArgument = -2147024809;  // E_INVALIDARG, as the firewall refuses a value
const std::string OnePerRuleThenLeave = "1 1 1 1 1 1\n3\n";

// Past what the banner keeps, the file is counted, not held.
TEST(IpFileHeavy, FileLargerThanTheBannerKeepsIsCountedWithoutKeepingIt)
{
    ToolFolder folder;
    const std::int32_t lines = WriteLargeIpFile(folder.Dir() / "ip.txt", static_cast<long>(KeptUpTo + MiB));
    MeasuredRun counted = folder.RunMeasured("3\n");
    EXPECT_NE(counted.result.out.find(CountLine(lines)), std::string::npos) << counted.result.out;
    EXPECT_TRUE(EndsWith(counted.result.out, LeaveLine));
    ExpectCleanRun(counted.result);
    ExpectPeakBelow(counted.peakKilobytes, 64 * MiB, "count_257MiB");
}

// A UTF-16 file's text outside ASCII (a double-byte character a unit) is
// longer than its pieces' slots, one byte a unit: it was put together in a
// block of the whole stretch and copied back, two and a half times the text
// at its peak; now each piece's text is moved within the text, one and a
// half times (the text and what did not fit in the slots).
TEST(IpFileHeavy, Utf16TextOutsideAsciiIsPutTogetherInPlace)
{
    constexpr std::size_t LineUnits = 3;  // 中业 and LF
    constexpr std::size_t Lines = 3'500'000;
    ToolFolder control;
    control.WriteIpFile("192.0.2.1\n");
    const long oneLine = control.RunMeasured("3\n").peakKilobytes;
    ToolFolder folder;
    {
        std::ofstream file(folder.Dir() / "ip.txt", std::ios::binary);
        file.write("\xFF\xFE", 2);
        std::string block;
        for (int i = 0; i < 10000; ++i) block += std::string("\x2D\x4E\x1A\x4E\n\0", 6);
        for (std::size_t written = 0; written < Lines; written += 10000)
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(file.good());
    }
    const long text = static_cast<long>(Lines * (LineUnits * 2 - 1));  // code page 936: 5 bytes a line
    MeasuredRun run = folder.RunMeasured("3\n");
    EXPECT_NE(run.result.out.find(CountLine(Lines)), std::string::npos) << run.result.out.substr(0, 400);
    EXPECT_TRUE(EndsWith(run.result.out, LeaveLine));
    ExpectCleanRun(run.result);
    ExpectPeakBelow(run.peakKilobytes, oneLine * 1024 + 2 * text, "utf16_outside_ascii");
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
    // No rule was added, so no store was made.
    EXPECT_FALSE(std::filesystem::exists(folder.Store()));
    ExpectPeakBelow(run.peakKilobytes, 64 * MiB + 30 * static_cast<long>(c.bytes.size()), c.label);
}

INSTANTIATE_TEST_SUITE_P(Table, IpFileOddFile, testing::Values(RandomLinesCase(), CtrlZBeforeRandomBytesCase()),
                         [](const testing::TestParamInfo<OddFileCase>& info) { return info.param.label; });

// A path of more than 260 characters (the old Windows limit) is read, and a
// missing one named by its whole path.
TEST(IpFile, FileOptionTakesAPathOfMoreThan260Characters)
{
    ToolFolder folder;
    const std::string part = "folder-of-a-long-name-" + std::string(70, '7');
    const std::string longPath = part + "/" + part + "/" + part;
    ASSERT_GT(longPath.size(), 260u);
    std::filesystem::create_directories(folder.Dir() / longPath);
    std::ofstream(folder.Dir() / longPath / "ip.txt") << "192.0.2.1\n192.0.2.2\n";
    const std::vector<std::string> preview{"add", "--what-if", "--direction", "in", "--protocol", "any",
                                           "--action", "block", "--per-rule", "10", "--file"};

    std::vector<std::string> found = preview;
    found.push_back(longPath + "/ip.txt");
    const ToolResult read = folder.Run("", {}, found);
    EXPECT_NE(read.out.find("  入站，阻止，任意协议，全部端口，2 个地址\n"), std::string::npos) << read.out;
    ExpectCleanRun(read);

    std::vector<std::string> missing = preview;
    missing.push_back(longPath + "/none.txt");
    const ToolResult notThere = folder.Run("", {}, missing);
    EXPECT_NE(notThere.out.find("位置: " + (folder.Dir() / longPath / "none.txt").string() + "；原因: 文件不存在\n"),
              std::string::npos)
        << notThere.out;
    ExpectCleanRun(notThere, ProblemReported);
}

}  // namespace

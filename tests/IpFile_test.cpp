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
#include <sstream>

#include "support/Capture.h"
#include "support/ToolRun.h"
#include "support/Transcript.h"
#include "support/Utf16.h"

namespace {

using namespace std::literals;
using namespace transcript;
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
    EXPECT_EQ(CountIpFileLines(path), c.entries.size());
    EXPECT_EQ(out.str(), "");
}

// The same case behind 1.2 MB of lines of one address, after any byte order
// mark: a file that size the reader may hold as a snapshot of the file
// instead of reading it into memory.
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
    EXPECT_EQ(CountIpFileLines(path), c.entries.size());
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
    EXPECT_EQ(CountIpFileLines(path), expected.size());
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
    EXPECT_EQ(CountIpFileLines(path), expected.size());
}

// ---- Names that cannot be read ------------------------------------------------

struct NotAFileCase {
    const char* label;
    std::function<void(const std::filesystem::path&)> make;  // given the ip.txt path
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
    EXPECT_EQ(result.out, Start(0) + Menu() + CannotOpen() + NoAddresses() + Menu() + Leave());
    ExpectCleanRun(result);

    std::ostringstream out;
    AddressList list;
    {
        StreamSwap swap(std::cout, out.rdbuf());
        list = ReadIpFile(ip.string());
    }
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.status(), IpFileStatus::CannotOpen);
    EXPECT_EQ(out.str(), "无法打开文件: " + ip.string() + "\n");
    EXPECT_EQ(CountIpFileLines(ip.string()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IpFileNotAFile,
    testing::Values(NotAFileCase{"Missing", [](const std::filesystem::path&) {}},
                    NotAFileCase{"Folder", [](const std::filesystem::path& ip) { std::filesystem::create_directory(ip); }},
                    NotAFileCase{"FifoWithoutWriter",
                                 [](const std::filesystem::path& ip) { ASSERT_EQ(mkfifo(ip.c_str(), 0600), 0); }},
                    NotAFileCase{"LinkToDevZero",
                                 [](const std::filesystem::path& ip) { std::filesystem::create_symlink("/dev/zero", ip); }},
                    NotAFileCase{"LinkToDevNull",
                                 [](const std::filesystem::path& ip) { std::filesystem::create_symlink("/dev/null", ip); }}),
    [](const testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.label); });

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
    EXPECT_EQ(CountIpFileLines(ip.string()), 1u);
    ToolResult result = folder.Run("1 1 1 1 1 1\n3\n");
    EXPECT_EQ(result.out, Start(1) + Menu() + AskAll() + Added(2) + Menu() + Leave());
    ExpectCleanRun(result);
    const std::vector<StoredRule> rules = folder.Rules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].remoteAddresses, "1.1.1.1");
}

// With 256 MiB of address space the program runs, but cannot hold 1 GiB of
// text: each add says so and the menu comes back.
TEST(IpFile, OutOfMemoryWhileReadingIsReportedAndTheRunGoesOn)
{
    const std::vector<std::string> limit = {"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\""};
    ToolFolder control;
    control.WriteIpFile(FiveEntries);
    const ToolResult small = RunThrough(control, limit, "1 1 1 1 1 5\n3\n");
    if (small.out != Start(5) + Menu() + AskAll() + Added(2) + Menu() + Leave())
        GTEST_SKIP() << "the program does not run in 256 MiB of address space here (a sanitizer build?)";

    ToolFolder folder;
    const std::filesystem::path ip = folder.Dir() / "ip.txt";
    folder.WriteIpFile("1.1.1.1\n");
    if (!ExtendSparse(ip, GiB)) GTEST_SKIP() << "this file system cannot hold a sparse 1 GiB file";
    ToolResult result = RunThrough(folder, limit, "1\n1\n3\n");
    EXPECT_EQ(result.out,
              Start(2) + Menu() + OutOfMemoryReading() + Menu() + OutOfMemoryReading() + Menu() + Leave());
    ExpectCleanRun(result);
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
    EXPECT_EQ(result.out, Start(Lines) + Menu() + Leave());
    ExpectCleanRun(result);
}

// ---- Through the program ------------------------------------------------------
// The same runs are kept as case folders under tests/transcripts/ (ip-*).

struct ProgramCase {
    const char* label;
    std::string ipFile;
    const char* answers;
    std::string out;
    Entries remoteAddresses;  // of the rules made, in order
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.label; }

class IpFileThroughProgram : public testing::TestWithParam<ProgramCase> {};

TEST_P(IpFileThroughProgram, RulesAsWritten)
{
    const ProgramCase& c = GetParam();
    ToolFolder folder;
    folder.WriteIpFile(c.ipFile);
    ToolResult result = folder.Run(c.answers);
    EXPECT_EQ(result.out, c.out);
    ExpectCleanRun(result);
    Entries made;
    for (const StoredRule& rule : folder.Rules()) made.push_back(rule.remoteAddresses);
    EXPECT_EQ(made, c.remoteAddresses);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IpFileThroughProgram,
    testing::Values(
        ProgramCase{"Utf8Bom", "\xEF\xBB\xBF" "1.1.1.1\r\n2.2.2.0/24\r\n", "1 1 1 1 1 1\n3\n",
                    Start(2) + Menu() + AskAll() + Added(3) + Menu() + Leave(), {"1.1.1.1", "2.2.2.0/24"}},
        ProgramCase{"Utf16LittleEndian", Utf16File(u"1.1.1.1\r\n2.2.2.0/24\r\n3.3.3.3-3.3.3.9\r\n"), "1 1 1 1 1 2\n3\n",
                    Start(3) + Menu() + AskAll() + Added(3) + Menu() + Leave(), {"1.1.1.1,2.2.2.0/24", "3.3.3.3-3.3.3.9"}},
        ProgramCase{"Utf16BigEndian", Utf16File(u"2001:db8::1\r\n10.0.0.0/8", true), "1 1 1 1 1 1\n3\n",
                    Start(2) + Menu() + AskAll() + Added(3) + Menu() + Leave(), {"2001:db8::1", "10.0.0.0/8"}},
        ProgramCase{"Utf16UnencodableCharacterIsRefused", Utf16File(u"1.1.1.1\r\n2.2.2.2\u0E01\r\n"), "1 1 1 1 1 1\n3\n",
                    Start(2) + Menu() + AskAll() + Added() + Failure("put_RemoteAddresses", -2147024809), {"1.1.1.1"}},
        ProgramCase{"NulInSecondLine", "1.1.1.1\n2.2\0.2.2\n3.3.3.3\n"s, "1\n3\n",
                    Start(3) + Menu() + NulInLine(2) + Menu() + Leave(), {}},
        ProgramCase{"Utf16NulCharacter", Utf16File(u"1.1.1.1\r\n\r\n\0\r\n"sv), "1\n3\n",
                    Start(3) + Menu() + NulInLine(3) + Menu() + Leave(), {}},
        ProgramCase{"NulAfterCtrlZNotSeen", "1.1.1.1\n\x1A\0\n"s, "1 1 1 1 1 1\n3\n",
                    Start(1) + Menu() + AskAll() + Added(2) + Menu() + Leave(), {"1.1.1.1"}}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.label); });

}  // namespace

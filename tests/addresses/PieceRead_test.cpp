// Reading a file in pieces at once: whatever the number of threads, and
// wherever the pieces' edges fall, the scan is what one plain look over the
// whole text gives.
#include "addresses/PieceRead.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/ReadFaults.h"
#include "support/ToolRun.h"

namespace {

constexpr std::size_t KiB = 1024;

// What one look at the text, a byte at a time, finds.
struct Expected {
    std::size_t size = 0;
    std::uint64_t lineEnds = 0;
    std::uint64_t lineWithNul = 0;
    std::uint64_t entries = 0;
};

Expected LookOver(const std::string& text)
{
    Expected found;
    for (const char c : text) {
        if (c == '\x1A') break;
        if (c == '\0' && found.lineWithNul == 0) found.lineWithNul = found.lineEnds + 1;
        if (c == '\n') ++found.lineEnds;
        ++found.size;
    }
    found.entries = found.lineEnds + (found.size > 0 && text[found.size - 1] != '\n' ? 1 : 0);
    return found;
}

// Lines of random length (addresses, ranges, empty ones), with CR LF or LF.
std::string RandomLines(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        const std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i) text += "0123456789.:/-abcdef"[random() % 20];
        text += random() % 2 ? "\r\n" : "\n";
    }
    text.resize(size);
    return text;
}

struct TextCase {
    const char* label;
    std::string text;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

std::vector<TextCase> Texts()
{
    // Large enough for pieces of several huge pages each, with a ragged end.
    const std::size_t size = 9 * 1024 * KiB + 77;
    std::vector<TextCase> cases;
    cases.push_back({"random lines", RandomLines(size, 1)});
    std::string edges(size, 'x');
    for (std::size_t at = 64 * KiB; at < size; at += 64 * KiB) edges[at - 1] = '\n';  // an LF ends every block
    cases.push_back({"a line ends on every block edge", edges});
    std::string late = RandomLines(size, 2);
    late[size - 10] = '\0';
    cases.push_back({"a NUL in the last piece only", late});
    std::string two = RandomLines(size, 3);
    two[size / 10 * 6] = '\0';
    two[size / 10 * 8] = '\0';
    cases.push_back({"NULs in two pieces: the earlier one counts", two});
    std::string stop = RandomLines(size, 4);
    stop[size / 2] = '\x1A';
    stop[size / 10 * 7] = '\0';
    cases.push_back({"a 0x1A in a middle piece, a NUL after it", stop});
    std::string both = RandomLines(size, 5);
    both[size / 2 + 3] = '\0';
    both[size / 2 + 9] = '\x1A';
    cases.push_back({"a NUL, then a 0x1A, in one piece", both});
    cases.push_back({"one long line", std::string(size, 'a')});
    std::string lineEnd(size, 'b');
    lineEnd.back() = '\n';
    cases.push_back({"only the last byte is an LF", lineEnd});
    cases.push_back({"a 0x1A first", "\x1A" + RandomLines(size, 6)});
    return cases;
}

class PieceReadTexts : public testing::TestWithParam<TextCase> {};

TEST_P(PieceReadTexts, EveryNumberOfThreadsScansAsOneLookOver)
{
    const std::string& text = GetParam().text;
    ToolFolder folder;
    folder.WriteIpFile(text);
    const ReadOnlyFile file(folder.Dir() / "ip.txt");
    ASSERT_TRUE(file.IsOpen());
    const Expected expected = LookOver(text);

    for (const unsigned threads : {1u, 2u, 3u, 5u, 8u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::string out(text.size(), '?');
        const LineScan read = ReadAndScan(file, 0, text.size(), out.data(), threads).scan;
        EXPECT_EQ(read.size(), expected.size);
        EXPECT_EQ(read.LineEnds(), expected.lineEnds);
        EXPECT_EQ(read.LineWithNul(), expected.lineWithNul);
        EXPECT_EQ(read.Entries(), expected.entries);
        EXPECT_EQ(read.ended(), expected.size < text.size());
        EXPECT_EQ(out.compare(0, expected.size, text, 0, expected.size), 0) << "the bytes read differ";

        const LineScan counted = ReadAndScan(file, 0, text.size(), nullptr, threads).scan;
        EXPECT_EQ(counted.size(), expected.size);
        EXPECT_EQ(counted.Entries(), expected.entries);
        EXPECT_EQ(counted.LineWithNul(), 0u) << "a count does not look for NULs";
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PieceReadTexts, testing::ValuesIn(Texts()));

// A file shorter than the stretch asked for (another program cut it while it
// was read) ends the scan where the file ends, in whichever piece that is; a
// stretch that starts inside the file reads from there.
TEST(PieceRead, StretchPastTheEndEndsWhereTheFileDoes)
{
    const std::string text = RandomLines(300 * KiB, 7);
    ToolFolder folder;
    folder.WriteIpFile(text);
    const ReadOnlyFile file(folder.Dir() / "ip.txt");
    ASSERT_TRUE(file.IsOpen());
    const std::string tail = text.substr(3);
    const Expected expected = LookOver(tail);

    for (const unsigned threads : {1u, 4u, 8u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::string out(4 * text.size(), '?');
        const LineScan read = ReadAndScan(file, 3, out.size(), out.data(), threads).scan;
        EXPECT_TRUE(read.ended());
        EXPECT_EQ(read.size(), tail.size());
        EXPECT_EQ(read.LineEnds(), expected.lineEnds);
        EXPECT_EQ(read.Entries(), expected.entries);
        EXPECT_EQ(out.substr(0, tail.size()), tail);
    }
}

struct FaultCase {
    const char* label;
    std::size_t (*offset)(std::size_t size);
    bool failed;  // false: the fault lies past the content's end
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.label; }

class PieceReadFault : public testing::TestWithParam<FaultCase> {};

// A read that fails in any thread's piece is the stretch's failure, never the
// end of the file, whichever number of threads reads it; past a 0x1A that
// ends the content, nothing that fails matters.
TEST_P(PieceReadFault, FailureIsTheStretchsWhicheverPieceItIsIn)
{
    const FaultCase& c = GetParam();
    std::string text = RandomLines(9 * 1024 * KiB + 77, 8);
    text[text.size() / 10 * 9] = '\x1A';  // in the last piece of five
    ToolFolder folder;
    folder.WriteIpFile(text);
    const ReadOnlyFile file(folder.Dir() / "ip.txt");
    ASSERT_TRUE(file.IsOpen());
    SetReadFaults({{c.offset(text.size()), 5}});

    for (const unsigned threads : {1u, 3u, 5u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::string out(text.size(), '?');
        for (char* into : {out.data(), static_cast<char*>(nullptr)}) {
            const StretchRead read = ReadAndScan(file, 0, text.size(), into, threads);
            EXPECT_EQ(read.failure.failed(), c.failed);
            EXPECT_EQ(read.failure.systemError, c.failed ? 5 : 0);
        }
    }
    SetReadFaults({});
}

INSTANTIATE_TEST_SUITE_P(
    Table, PieceReadFault,
    testing::Values(FaultCase{"FirstByte", [](std::size_t) -> std::size_t { return 0; }, true},
                    FaultCase{"FirstPiece", [](std::size_t size) { return size / 10; }, true},
                    FaultCase{"MiddlePiece", [](std::size_t size) { return size / 2; }, true},
                    FaultCase{"LastPieceBeforeTheEnd", [](std::size_t size) { return size / 10 * 9 - 1; }, true},
                    FaultCase{"LastPieceAfterTheEnd", [](std::size_t size) { return size / 10 * 9 + 1; }, false},
                    FaultCase{"LastByte", [](std::size_t size) { return size - 1; }, false}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

}  // namespace

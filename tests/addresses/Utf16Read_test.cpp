// Reading a UTF-16 file in pieces at once: whatever the number of pieces, and
// wherever their edges and the reads' edges fall (inside a surrogate pair,
// between a CR and its LF, after an odd byte), the text is what converting
// the whole file in one call gives, and its scan what one look over that
// text finds.
#include "addresses/Utf16Read.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/AnsiText.h"
#include "support/ToolRun.h"
#include "support/Utf16.h"

namespace {

// What one look at the converted text, a byte at a time, finds.
struct Expected {
    std::string text;  // up to the content's end
    std::uint64_t lineEnds = 0;
    std::uint64_t lineWithNul = 0;
    std::uint64_t entries = 0;
};

// The whole file converted in one call: its units, then, for an odd last
// byte, U+FFFD.
Expected LookOver(const std::u16string& units, bool oddByte)
{
    const std::string all = EncodeAnsi(oddByte ? units + u"\uFFFD" : units);
    Expected found;
    found.text = all.substr(0, all.find('\x1A'));
    for (const char c : found.text) {
        if (c == '\0' && found.lineWithNul == 0) found.lineWithNul = found.lineEnds + 1;
        if (c == '\n') ++found.lineEnds;
    }
    found.entries = found.lineEnds + (!found.text.empty() && found.text.back() != '\n' ? 1 : 0);
    return found;
}

constexpr std::size_t Units = 200'000;  // 400 KB: pieces of up to 50 KB, reads of 64 KiB

std::u16string Repeated(std::u16string_view piece, std::u16string prefix = u"")
{
    while (prefix.size() < Units) prefix += piece;
    return prefix;
}

// Lines of addresses, and of characters that are not ASCII among them.
std::u16string RandomLines(unsigned seed, bool ascii)
{
    static const std::u16string others[] = {u"\u4E2D", u"\u4E1A", u"\u2713", u"\U0001F600", u"\u00E9", u"\xDC00"};
    std::mt19937 random(seed);
    std::u16string text;
    while (text.size() < Units) {
        const std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i) {
            if (!ascii && random() % 4 == 0)
                text += others[random() % std::size(others)];
            else
                text += u"0123456789.:/-abcdef"[random() % 20];
        }
        text += random() % 2 ? u"\r\n" : u"\n";
    }
    return text;
}

struct Utf16Case {
    const char* label;
    std::u16string units;
    bool oddByte = false;     // one byte more after the units
    bool bigEndian = false;
};
void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.label; }

std::vector<Utf16Case> Cases()
{
    std::vector<Utf16Case> cases;
    cases.push_back({"ASCII lines", RandomLines(1, true)});
    cases.push_back({"lines with Chinese, a pair, an unpaired low surrogate", RandomLines(2, false)});
    cases.push_back({"the same, big-endian", RandomLines(2, false), false, true});
    // Every even byte offset is inside a pair in one of the two, so every
    // piece's edge and every read's edge cuts a pair in one of them.
    cases.push_back({"pairs only", Repeated(u"\U0001F600")});
    cases.push_back({"a unit, then pairs only", Repeated(u"\U0001F600", u"1")});
    cases.push_back({"CR LF only", Repeated(u"\r\n")});
    cases.push_back({"a unit, then CR LF only", Repeated(u"\r\n", u"1")});
    cases.push_back({"an odd byte after the last line", RandomLines(3, true), true});
    cases.push_back({"an odd byte after a high surrogate", RandomLines(4, false) + u"\xD83D", true});
    cases.push_back({"a high surrogate last", RandomLines(5, false) + u"\xD83D"});
    cases.push_back({"two high surrogates, then a pair", Repeated(u"\xD83D\xD83D\xDE00")});
    std::u16string stop = RandomLines(6, false);
    stop[Units / 2] = u'\x1A';
    stop[Units / 10 * 7] = u'\0';
    cases.push_back({"a 0x1A in a middle piece, a NUL after it", stop});
    std::u16string late = RandomLines(7, false);
    late[late.size() - 5] = u'\0';
    cases.push_back({"a NUL in the last piece", late, true});
    cases.push_back({"the unit U+4E1A, whose bytes hold 0x1A", Repeated(u"\u4E1A\n")});
    // Pieces whose text is shorter than their units (a pair cut at a piece's
    // edge), then ones whose text is longer (a double-byte character a unit):
    // the first go back in the stretch's text, the others further on.
    std::u16string shorter = u"1";
    while (shorter.size() < Units * 2 / 5) shorter += u"\U0001F600";
    cases.push_back({"pairs, then Chinese lines", Repeated(u"\u4E2D\u4E1A\n", shorter)});
    return cases;
}

std::string FileBytes(const Utf16Case& c)
{
    std::string bytes = Utf16File(c.units, c.bigEndian);
    if (c.oddByte) bytes += '7';
    return bytes;
}

class Utf16ReadPieces : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ReadPieces, EveryNumberOfPiecesGivesTheWholeFilesConversion)
{
    const Utf16Case& c = GetParam();
    const std::string bytes = FileBytes(c);
    ToolFolder folder;
    folder.WriteIpFile(bytes);
    const ReadOnlyFile file(folder.Dir() / "ip.txt");
    ASSERT_TRUE(file.IsOpen());
    const Expected expected = LookOver(c.units, c.oddByte);
    ReadThreads threads(file, 8);

    for (const unsigned pieces : {1u, 2u, 3u, 5u, 8u}) {
        SCOPED_TRACE(testing::Message() << pieces << " pieces");
        // Past the end, as the file's read asks, so that the end is met.
        const std::size_t count = bytes.size() - 2 + 4;
        GrowingArray<char> text;
        const Utf16Stretch read = ReadUtf16(threads, 2, count, c.bigEndian, &text, pieces);
        EXPECT_FALSE(read.failure.failed());
        EXPECT_TRUE(read.scan.ended());
        EXPECT_EQ(read.scan.size(), expected.text.size());
        EXPECT_EQ(read.scan.LineEnds(), expected.lineEnds);
        EXPECT_EQ(read.scan.LineWithNul(), expected.lineWithNul);
        EXPECT_EQ(read.scan.Entries(), expected.entries);
        ASSERT_EQ(text.size(), expected.text.size());
        EXPECT_TRUE(std::string(text.data(), text.size()) == expected.text) << "the converted bytes differ";

        const Utf16Stretch counted = ReadUtf16(threads, 2, count, c.bigEndian, nullptr, pieces);
        EXPECT_EQ(counted.scan.size(), expected.text.size());
        EXPECT_EQ(counted.scan.Entries(), expected.entries);
        EXPECT_EQ(counted.scan.LineWithNul(), 0u) << "a count does not look for NULs";
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf16ReadPieces, testing::ValuesIn(Cases()));

// A stretch that ends inside the file converts whole units only, and leaves
// a last high surrogate (its pair may follow) and an odd byte to the next
// stretch: the two stretches give what one read gives.
TEST(Utf16Read, StretchLeavesAPairsFirstHalfAndAnOddByteToTheNext)
{
    const std::u16string units = Repeated(u"\U0001F600", u"1");
    const std::string bytes = Utf16File(units);
    ToolFolder folder;
    folder.WriteIpFile(bytes);
    const ReadOnlyFile file(folder.Dir() / "ip.txt");
    ASSERT_TRUE(file.IsOpen());
    ReadThreads threads(file, 4);

    // "1", a high surrogate and one byte of its low one: "1" is converted.
    GrowingArray<char> text;
    const Utf16Stretch first = ReadUtf16(threads, 2, 5, false, &text, 1);
    EXPECT_FALSE(first.scan.ended());
    EXPECT_EQ(first.used, 2u);
    EXPECT_EQ(std::string(text.data(), text.size()), "1");

    for (const unsigned pieces : {1u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << pieces << " pieces");
        GrowingArray<char> whole;
        std::uint64_t at = 2;
        Utf16Stretch part;
        // Stretches of odd sizes, each ending inside a pair or after an odd byte.
        for (std::size_t size = 1'001; !part.scan.ended(); size += 2'222) {
            part = ReadUtf16(threads, at, size, false, &whole, pieces);
            ASSERT_FALSE(part.failure.failed());
            at += part.used;
        }
        EXPECT_TRUE(std::string(whole.data(), whole.size()) == LookOver(units, false).text);
    }
}

}  // namespace

// Counting line ends, against a plain reading byte by byte: texts of every
// density of LF, at every start and length around the scan's step, with the
// bytes that differ from LF in one bit.
#include "addresses/LineEndScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

namespace {

std::size_t PlainCount(const std::string& text, std::size_t from, std::size_t count)
{
    std::size_t ends = 0;
    for (std::size_t at = from; at < from + count; ++at) ends += text[at] == '\n';
    return ends;
}

TEST(LineEndScan, AgreesWithAPlainReading)
{
    const std::string others = std::string("0123456789./-:\r\t ,x") + '\x0B' + '\x8A' + '\x0E' + '\xFF' + '\0';
    std::mt19937 random(20261222);
    for (unsigned percent : {0u, 3u, 12u, 50u, 100u}) {  // of the bytes that are LF
        std::string text(300, ' ');
        for (char& byte : text) byte = random() % 100 < percent ? '\n' : others[random() % others.size()];
        for (std::size_t from = 0; from < 20; ++from)
            for (std::size_t count = 0; from + count <= text.size(); ++count)
                ASSERT_EQ(CountLineEnds(text.data() + from, count), PlainCount(text, from, count))
                    << percent << "% from " << from << " count " << count;
    }
}

// Long enough for every way a count might keep its sums: all LF, which fills
// any per-byte sum, and a random mix.
TEST(LineEndScan, CountsLongTexts)
{
    std::mt19937 random(20261223);
    std::string mixed(100003, 'x');
    for (char& byte : mixed) byte = random() % 5 == 0 ? '\n' : '1';
    for (const std::string& text : {std::string(100003, '\n'), mixed})
        EXPECT_EQ(CountLineEnds(text.data(), text.size()), PlainCount(text, 0, text.size()));
}

// Counting up to a stop byte: wherever the first stop is, whichever of the
// two it is (or the same byte twice), around every block edge.
TEST(LineEndScan, CountsUpToTheFirstStopByte)
{
    std::mt19937 random(20261230);
    for (const auto& [stop, alsoStop] : {std::pair{'\x1A', '\0'}, std::pair{'\x1A', '\x1A'}, std::pair{'\0', '\x1A'}}) {
        for (unsigned trial = 0; trial < 200; ++trial) {
            std::string text(random() % 700, 'x');
            for (char& byte : text) byte = random() % 4 == 0 ? '\n' : "0123456789.\r"[random() % 12];
            for (int stops = random() % 3; stops > 0 && !text.empty(); --stops)
                text[random() % text.size()] = random() % 2 ? stop : alsoStop;
            std::size_t end = 0;
            while (end < text.size() && text[end] != stop && text[end] != alsoStop) ++end;
            std::size_t ends = 5;
            ASSERT_EQ(CountLineEndsBefore(text.data(), text.size(), stop, alsoStop, ends), end) << trial;
            ASSERT_EQ(ends, 5 + PlainCount(text, 0, end)) << trial;
        }
    }
    // All LF for longer than one round of per-byte sums, then a stop.
    std::string lines(100003, '\n');
    lines[99001] = '\0';
    std::size_t ends = 0;
    EXPECT_EQ(CountLineEndsBefore(lines.data(), lines.size(), '\x1A', '\0', ends), 99001u);
    EXPECT_EQ(ends, 99001u);
}

}  // namespace

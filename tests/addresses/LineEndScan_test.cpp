// Finding and counting line ends, against a plain reading byte by byte: texts of every
// density of LF, at every start and length around the scan's step, with the
// bytes that differ from LF in one bit.
#include "addresses/LineEndScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> PlainReading(const std::string& text, std::size_t from, std::size_t count)
{
    std::vector<std::uint32_t> ends;
    for (std::size_t at = from; at < from + count; ++at)
        if (text[at] == '\n') ends.push_back(static_cast<std::uint32_t>(at));
    return ends;
}

TEST(LineEndScan, AgreesWithAPlainReading)
{
    const std::string others = std::string("0123456789./-:\r\t ,x") + '\x0B' + '\x8A' + '\x0E' + '\xFF' + '\0';
    std::mt19937 random(20261222);
    for (unsigned percent : {0u, 3u, 12u, 50u, 100u}) {  // of the bytes that are LF
        std::string text(300, ' ');
        for (char& byte : text) byte = random() % 100 < percent ? '\n' : others[random() % others.size()];
        for (std::size_t from = 0; from < 20; ++from) {
            for (std::size_t count = 0; from + count <= text.size(); ++count) {
                // One value more than the room asked for, to see that it stays as it was.
                std::vector<std::uint32_t> out(count + LineEndSlack + 1, 0xDEADBEEF);
                const std::size_t found = FindLineEnds(text.data(), from, count, out.data());
                ASSERT_EQ(out.back(), 0xDEADBEEF) << percent << "% from " << from << " count " << count;
                out.resize(found);
                ASSERT_EQ(out, PlainReading(text, from, count)) << percent << "% from " << from << " count " << count;
                ASSERT_EQ(CountLineEnds(text.data() + from, count), found) << percent << "% from " << from;
            }
        }
    }
}

// Long enough for every way a count might keep its sums: all LF, which fills
// any per-byte sum, and a random mix.
TEST(LineEndScan, CountsLongTexts)
{
    std::mt19937 random(20261223);
    std::string mixed(100003, 'x');
    for (char& byte : mixed) byte = random() % 5 == 0 ? '\n' : '1';
    for (const std::string& text : {std::string(100003, '\n'), mixed}) {
        const std::size_t plain = PlainReading(text, 0, text.size()).size();
        EXPECT_EQ(CountLineEnds(text.data(), text.size()), plain);
        std::vector<std::uint32_t> out(text.size() + LineEndSlack);
        EXPECT_EQ(FindLineEnds(text.data(), 0, text.size(), out.data()), plain);
    }
}

}  // namespace

// Narrowing ASCII UTF-16 units: every unit below 0x80 up to the first that
// is not, whichever block of the fast path it falls in, in either byte order.
// Built twice: with the x86-64 body and with the portable one.
#include "addresses/AsciiUnits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const std::u16string& units, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::size_t Narrow(const std::u16string& units, bool bigEndian, std::string& out)
{
    const std::string bytes = Bytes(units, bigEndian);
    out.assign(units.size(), '#');
    return NarrowAsciiUnits(reinterpret_cast<const unsigned char*>(bytes.data()), units.size(), bigEndian, out.data());
}

TEST(AsciiUnits, AllAsciiOfEveryLengthIsNarrowedWhole)
{
    for (const bool bigEndian : {false, true})
        for (std::size_t length = 0; length <= 70; ++length) {
            SCOPED_TRACE(testing::Message() << length << " units, big-endian " << bigEndian);
            std::u16string units;
            for (std::size_t i = 0; i < length; ++i) units += static_cast<char16_t>(i * 7 % 128);
            std::string out;
            ASSERT_EQ(Narrow(units, bigEndian, out), length);
            for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(out[i], static_cast<char>(units[i]));
        }
}

// A unit of 0x80 or more, wherever it is (by its low byte or its high one),
// stops the narrowing just before it.
TEST(AsciiUnits, StopsAtTheFirstUnitThatIsNotAscii)
{
    for (const char16_t other : {u'\x80', u'\xFF', u'\u0100', u'\u4E2D', u'\xD83D', u'\uFF0A'})
        for (const bool bigEndian : {false, true})
            for (std::size_t at = 0; at < 40; ++at) {
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(other) << std::dec << " at " << at
                                                << ", big-endian " << bigEndian);
                std::u16string units(40, u'a');
                units[at] = other;
                std::string out;
                ASSERT_EQ(Narrow(units, bigEndian, out), at);
                EXPECT_EQ(out.substr(0, at), std::string(at, 'a'));
            }
}

}  // namespace

// The terminal side of the stand-in console: colour sequences, the character
// sets shown as they are, and the converting display.
#include "platform/linux/console/TerminalText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestAllocator.h"

namespace {

using TestAllocator::OwnAllocator;
using TestAllocator::counting;
using TestAllocator::allocations;

// Only the foreground: no reset of every attribute (0), no background (40-47,
// 100-107), so the terminal keeps its own scheme.
TEST(TerminalText, AttributesBecomeForegroundSgrSequences)
{
    const std::vector<std::pair<unsigned short, std::string>> cases{
        {0x0A, "\x1b[92m"}, {0x0C, "\x1b[91m"}, {0x07, "\x1b[37m"},
        {0x01, "\x1b[34m"}, {0x1F, "\x1b[97m"}, {0xC0, "\x1b[30m"},
    };
    for (const auto& [attribute, sequence] : cases) EXPECT_EQ(ForegroundSgr(attribute), sequence) << attribute;
}

TEST(TerminalText, GbkCompatibleCharsets)
{
    for (const char* charset : {"GBK", "gbk", "GB18030", "gb-18030", "CP936"}) EXPECT_TRUE(IsGbkCompatible(charset));
    for (const char* charset : {"UTF-8", "GB2312", "ISO-8859-1", "ANSI_X3.4-1968", ""})
        EXPECT_FALSE(IsGbkCompatible(charset));
}

TEST(TerminalText, DisplayConvertsAndKeepsASplitCharacterPending)
{
    std::stringbuf shown;
    CodePage936Display display("UTF-8", &shown);
    std::ostream out(&display);
    out << "ok \xD6" << std::flush;
    EXPECT_EQ(shown.str(), "ok ");
    out << "\xD0\n" << std::flush;
    EXPECT_EQ(shown.str(), "ok \xE4\xB8\xAD\n");
    out << "\xFF" "a" << std::flush;  // an invalid byte shows as '?'
    EXPECT_EQ(shown.str(), "ok \xE4\xB8\xAD\n?a");
}

// The bytes wait and are converted in room of the display's own: a write
// much longer than that room, its double-byte characters across each edge of
// it, comes out whole, and writing it asks for no memory. (The display once
// collected them in a std::string: a failed allocation there left std::cout
// failed on the terminal, and every later line was lost.)
TEST(TerminalText, DisplayConvertsLongTextWithoutAllocating)
{
    std::string shown;
    shown.reserve(1 << 16);
    class Reserved : public std::streambuf {
    public:
        explicit Reserved(std::string& text) : text_(text) {}

    protected:
        std::streamsize xsputn(const char* s, std::streamsize n) override
        {
            text_.append(s, static_cast<std::size_t>(n));
            return n;
        }

    private:
        std::string& text_;
    } destination(shown);
    CodePage936Display display("UTF-8", &destination);
    std::ostream out(&display);
    std::string bytes = "a";  // every double-byte character starts at an odd offset
    std::string expected = "a";
    for (int i = 0; i < 5000; ++i) {
        bytes += "\xD6\xD0";
        expected += "\xE4\xB8\xAD";
    }
    bytes += "\xFF\n";
    expected += "?\n";
    allocations = 0;
    counting = OwnAllocator;
    out << bytes << std::flush;
    counting = false;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(out.good());
}

}  // namespace

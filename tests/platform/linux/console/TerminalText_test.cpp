// The terminal side of the stand-in console: colour sequences, the character
// sets shown as they are, and the converting display.
#include "platform/linux/console/TerminalText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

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

}  // namespace

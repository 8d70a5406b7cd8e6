// Code page 936 text, UTF-8 for the store, and the terminal side of the
// stand-in console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AnsiText.h"
#include "platform/ConsoleColor.h"
#include "platform/posix/console/TerminalText.h"
#include "platform/posix/firewall/Utf8.h"

namespace {

struct Decoding {
    std::string bytes;
    std::wstring text;
};

// Narrow literals here are compiled as code page 936 (GBK), like the program's.
TEST(AnsiText, DecodesCodePage936)
{
    const std::vector<Decoding> cases{
        {"plain", L"plain"},
        {"\xD6\xD0\xCE\xC4", L"\u4e2d\u6587"},
        {"中文", L"\u4e2d\u6587"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"\x80", L"\u20ac"},
        {"\xFF", L"\uFFFD"},
        {"x\x81", L"x\uFFFD"},             // a lead byte the text ends on
        {"\x81\x0A" "b", L"\uFFFD\nb"},     // the byte after a bad lead byte is kept
        {"\xD6\xD0\xFF\xCE\xC4", L"\u4e2d\uFFFD\u6587"},
        {"a\x81\x40" "b\x81\x7E", L"a\u4e02b\u4e8a"},  // trail bytes in the ASCII range
        {"", L""},
    };
    for (const Decoding& c : cases) EXPECT_EQ(DecodeAnsi(c.bytes), c.text) << c.bytes;
}

TEST(AnsiText, EncodesCodePage936)
{
    const std::vector<Decoding> cases{
        {"plain", L"plain"},
        {"\xD6\xD0\xCE\xC4", L"\u4e2d\u6587"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"a?b", L"a\u0e01b"},            // Thai is not in code page 936
        {"??", std::wstring{L'\U0001F600', static_cast<wchar_t>(0xD800)}},  // nor an emoji, nor a lone surrogate
        {"?x?", L"\u00C0x\u00B5"},  // no look-alikes (no best fit to U+00E0 or U+03BC)
        // A UTF-16 pair is one character; a low surrogate before a high one is not a pair.
        {"a?b", std::wstring{L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDD25), L'b'}},
        {"??", std::wstring{static_cast<wchar_t>(0xDD25), static_cast<wchar_t>(0xD83D)}},
    };
    for (const Decoding& c : cases) EXPECT_EQ(EncodeCodePage936(c.text), c.bytes);
}

TEST(AnsiText, ValidTextRoundTrips)
{
    for (const std::string bytes : {"此规则由 Vek 防火墙规则批量添加工具创建。", "Vek防火墙规则", "1.2.3.4,5.6.7.0/24"})
        EXPECT_EQ(EncodeCodePage936(DecodeAnsi(bytes)), bytes);
}

TEST(Utf8, ConvertsBothWays)
{
    const std::vector<Decoding> valid{
        {"a\xE4\xB8\xAD" "b", L"a\u4e2db"},
        {"\xC3\xA9\xF0\x9F\x98\x80", L"\u00e9\U0001F600"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Decoding& c : valid) {
        EXPECT_EQ(FromUtf8(c.bytes), c.text);
        EXPECT_EQ(ToUtf8(c.text), c.bytes);
    }
    EXPECT_EQ(ToUtf8(std::wstring{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}),
              "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, EachIllFormedPieceBecomesOneReplacement)
{
    const std::vector<Decoding> cases{
        {"\x80", L"\uFFFD"},
        {"\xC0\x80", L"\uFFFD\uFFFD"},               // overlong: no valid lead
        {"\xE4\xB8", L"\uFFFD"},                     // truncated at the end
        {"\xE4\xB8z", L"\uFFFDz"},
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},     // a surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x98", L"\uFFFD"},
        {"Vk\xFF", L"Vk\uFFFD"},
    };
    for (const Decoding& c : cases) EXPECT_EQ(FromUtf8(c.bytes), c.text);
}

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

// Runs the colour changes with standard output on the given descriptor and
// gives what reached the reader.
template <class Changes>
std::string ColourOutput(int writer, int reader, Changes changes)
{
    std::cout.flush();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(writer, STDOUT_FILENO);
    {
        ConsoleColors colors;
        changes(colors);
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(writer);
    std::string seen;
    char buffer[256];
    for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(got));
    close(reader);
    return seen;
}

std::string OnTerminal(void (*changes)(ConsoleColors&))
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pty";
    fcntl(master, F_SETFL, O_NONBLOCK);
    return ColourOutput(slave, master, changes);
}

TEST(ConsoleColor, SequencesGoOnlyToATerminal)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_EQ(ColourOutput(pipeEnds[1], pipeEnds[0], [](ConsoleColors& c) { c.SetForeground(TextColor::BrightGreen); }),
              "");
}

// The terminal's own colours come back (39 and 49), by Restore or at the end
// of the owner's life, and only after a change.
TEST(ConsoleColor, RestoresTheTerminalsOwnColoursOnEveryPath)
{
    EXPECT_EQ(OnTerminal([](ConsoleColors& c) {
                  c.SetForeground(TextColor::BrightGreen);
                  c.Restore();
                  c.Restore();
              }),
              "\x1b[92m\x1b[39;49m");
    EXPECT_EQ(OnTerminal([](ConsoleColors& c) { c.SetForeground(TextColor::BrightRed); }), "\x1b[91m\x1b[39;49m");
    EXPECT_EQ(OnTerminal([](ConsoleColors&) {}), "");
}

}  // namespace

// The --json reporter's texts: exact (control characters escaped, a byte the
// code page cannot decode as U+FFFD), one line of ASCII, and the run's time.
// (tests/transcripts holds whole --json runs; tests/json checks them against
// the schema.)
#include "firewall/JsonReporter.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/AnsiText.h"

namespace {

struct Utf8Case {
    const char* label;
    std::wstring text;
    std::string utf8;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.label; }

class WideAsUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(WideAsUtf8, IsExact) { EXPECT_EQ(Utf8Of(GetParam().text), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(
    Table, WideAsUtf8,
    testing::Values(Utf8Case{"Ascii", L"Vek.Firewall.Rules1", "Vek.Firewall.Rules1"},
                    Utf8Case{"TwoBytes", L"\u00e9", "\xC3\xA9"}, Utf8Case{"ThreeBytes", L"\u4e2d", "\xE4\xB8\xAD"},
                    Utf8Case{"Nul", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
                    Utf8Case{"BeyondTheBasicPlane", sizeof(wchar_t) == 2 ? std::wstring(L"\xD83D\xDE00") : L"\U0001F600",
                             "\xF0\x9F\x98\x80"},
                    Utf8Case{"LoneSurrogate", std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.label); });

// An entry of the file as UTF-8, with no wide copy when it is ASCII: the
// same as decoding it first.
class AnsiAsUtf8 : public testing::TestWithParam<std::string> {};

TEST_P(AnsiAsUtf8, IsTheDecodedText) { EXPECT_EQ(Utf8OfAnsi(GetParam()), Utf8Of(DecodeAnsi(GetParam()))); }

// Longer than a piece of its making (64 KiB), with the pieces' edges falling
// at either byte of a double-byte character, and among bytes that are none.
std::string ManyPieces()
{
    std::string text = "a";
    for (int i = 0; i < 100000; ++i) text += i % 997 == 0 ? "\xFF\x81" : "\xD6\xD0";
    return text;
}

// "\xD6\xD0" is 中 in code page 936; "\xFF" is no character there.
INSTANTIATE_TEST_SUITE_P(Table, AnsiAsUtf8,
                         testing::Values("", "192.0.2.1", std::string("a\0b\x1b\x7f", 5), "\xD6\xD0", "a\xFF",
                                         "192.0.2.1 # \xD6\xD0", "\x80", ManyPieces(), ManyPieces().substr(1)));

TEST(JsonReporter, TimeIsUtcToTheSecond)
{
    EXPECT_TRUE(std::regex_match(UtcTimeNow(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")))
        << UtcTimeNow();
}

TEST(JsonReporter, LineIsAsciiAndHoldsTextsExactly)
{
    JsonReporter report({{"command", "add"}, {"options", nlohmann::json::object()}});
    // A control character, a double-byte character (中) and a byte that code
    // page 936 cannot decode.
    report.EntryRefused("ip.txt", 7, "a\x1b[2J\xD6\xD0\xFF");
    Reporter::RuleChange change;
    change.name = L"Vek.Firewall.Rules1\u4e2d";
    change.remoteAddresses = L"192.0.2.1,*";
    report.RuleChanged(change);
    const std::string line = report.Line();
    for (const char c : line) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
    const nlohmann::json run = nlohmann::json::parse(line);
    EXPECT_EQ(run["refusedLines"][0]["line"], 7);
    EXPECT_EQ(run["refusedLines"][0]["text"], "a\x1b[2J\xE4\xB8\xAD\xEF\xBF\xBD");
    EXPECT_EQ(run["refusedLines"][0]["reason"], "firewall");
    EXPECT_EQ(run["changes"][0]["name"], "Vek.Firewall.Rules1\xE4\xB8\xAD");
    EXPECT_EQ(run["changes"][0]["rule"]["remoteAddresses"], nlohmann::json::array({"192.0.2.1", "*"}));
    EXPECT_EQ(run["counts"]["added"], 1);
    // The line the text form writes is kept as it reads: '?' for the control
    // character and for the byte that code page 936 cannot show.
    ASSERT_EQ(run["messages"].size(), 1u);
    EXPECT_EQ(run["messages"][0], "ip.txt \xE7\xAC\xAC 7 \xE8\xA1\x8C\xE8\xA2\xAB\xE9\x98\xB2\xE7\x81\xAB\xE5\xA2\x99\xE6\x8B\x92\xE7\xBB\x9D: a?[2J\xE4\xB8\xAD?");
    EXPECT_EQ(report.ExitStatus(), 1);
}

// The run's end writes the object as Line() gives it, as one line.
TEST(JsonReporter, RunEndWritesTheLine)
{
    JsonReporter report({{"command", "add"}, {"options", nlohmann::json::object()}});
    report.EntryRefused("ip.txt", 3, "a\xD6\xD0");
    report.CallFailed("put_RemoteAddresses", -2147024809);
    std::ostringstream written;
    std::streambuf* const was = std::cout.rdbuf(written.rdbuf());
    report.RunEnded(1);
    std::cout.rdbuf(was);
    EXPECT_EQ(written.str(), report.Line() + "\n");
    EXPECT_EQ(nlohmann::json::parse(written.str())["exitStatus"], 1);
}

}  // namespace

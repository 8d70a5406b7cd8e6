// UTF-8 for the store, both ways, with ill-formed input replaced.
#include "platform/linux/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Decoding {
    std::string bytes;
    std::wstring text;
};

// A walk decodes each rule's texts into the strings of the rule before.
TEST(Utf8, DecodingIntoAStringLeavesNothingOfWhatItHeld)
{
    std::wstring text = L"a longer text than the next, \u4e2d\u4e2d";
    AssignFromUtf8("short \xE4\xB8\xAD", text);
    EXPECT_EQ(text, L"short \u4e2d");
    AssignFromUtf8("0123456789abcdefXY", text);
    EXPECT_EQ(text, L"0123456789abcdefXY");
    AssignFromUtf8("\xFF", text);
    EXPECT_EQ(text, L"\uFFFD");
    AssignFromUtf8("", text);
    EXPECT_EQ(text, L"");
}

TEST(Utf8, ConvertsBothWays)
{
    const std::vector<Decoding> valid{
        {"a\xE4\xB8\xAD" "b", L"a\u4e2db"},
        {"\xC3\xA9\xF0\x9F\x98\x80", L"\u00e9\U0001F600"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        // ASCII is taken eight bytes at a time: another character before,
        // at and after the end of the first eight, and after sixteen.
        {"abcdef\xC3\xA9gh", L"abcdef\u00e9gh"},
        {"abcdefgh\xE4\xB8\xADij", L"abcdefgh\u4e2dij"},
        {"abcdefghi\xF0\x9F\x98\x80", L"abcdefghi\U0001F600"},
        {"Vek.Firewall.Rules12345\xC3\xA9", L"Vek.Firewall.Rules12345\u00e9"},
        {"0123456789abcdef", L"0123456789abcdef"},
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

// Runs of ASCII are widened many bytes at a time: every piece above, valid
// or not, decodes the same with ASCII before and after it at every length
// around such a run.
TEST(Utf8, PiecesDecodeTheSameAmongRunsOfAscii)
{
    const std::vector<Decoding> pieces{
        {"\xE4\xB8\xAD", L"\u4e2d"}, {"\xF0\x9F\x98\x80", L"\U0001F600"}, {std::string("\0", 1), std::wstring(L"\0", 1)},
        {"\x80", L"\uFFFD"},         {"\xE4\xB8", L"\uFFFD"},              {"\xF0\x9F\x98", L"\uFFFD"},
    };
    for (const Decoding& piece : pieces)
        for (std::size_t before = 0; before <= 40; ++before)
            for (const std::size_t after : {0u, 1u, 15u, 16u, 17u, 33u}) {
                const std::string ascii(before, 'a'), tail(after, 'z');
                EXPECT_EQ(FromUtf8(ascii + piece.bytes + tail),
                          std::wstring(before, L'a') + piece.text + std::wstring(after, L'z'))
                    << before << " " << after;
            }
}

}  // namespace

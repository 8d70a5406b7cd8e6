// The stand-in's code page 936 text: decoding ANSI text and encoding the
// program's wide text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/AnsiText.h"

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

}  // namespace

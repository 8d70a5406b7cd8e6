// The stand-in's code page 936 text: decoding ANSI text and encoding the
// program's wide text.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <random>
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

// DecodedLength counts what DecodeAnsi makes, valid bytes or not: strings of
// the bytes where code page 936 sequences begin, end and fail.
TEST(AnsiText, DecodedLengthIsTheLengthOfTheDecodedText)
{
    const unsigned char bytes[] = {0x00, 0x0A, 0x30, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0x81,
                                   0xA1, 0xA2, 0xA0, 0xD0, 0xD6, 0xFE, 0xFF};
    std::mt19937 random(29);
    for (int i = 0; i < 5000; ++i) {
        std::string text(random() % 13, '\0');
        for (char& c : text) c = static_cast<char>(bytes[random() % sizeof bytes]);
        EXPECT_EQ(DecodedLength(text), DecodeAnsi(text).size()) << testing::PrintToString(text);
    }
}

// Decoded a piece at a time, each piece as long as AnsiPieceLength says, a
// text gives what decoding it whole gives: no piece ends inside a character,
// whatever the bytes (the same strings as above) and the pieces' length.
TEST(AnsiText, DecodedInPiecesAsAWhole)
{
    const unsigned char bytes[] = {0x00, 0x0A, 0x2C, 0x30, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0x81,
                                   0xA1, 0xA2, 0xA0, 0xD0, 0xD6, 0xFE, 0xFF};
    std::mt19937 random(31);
    for (int i = 0; i < 5000; ++i) {
        std::string text(random() % 40, '\0');
        for (char& c : text) c = static_cast<char>(bytes[random() % sizeof bytes]);
        const std::size_t most = random() % 9;
        std::wstring pieces;
        for (std::string_view rest = text; !rest.empty();) {
            const std::size_t piece = AnsiPieceLength(rest, most);
            ASSERT_GT(piece, 0u) << testing::PrintToString(text);
            ASSERT_LE(piece, rest.size());
            if (rest.size() <= most) EXPECT_EQ(piece, rest.size());
            else EXPECT_LE(piece > most ? piece - most : most - piece, 3u);
            pieces += DecodeAnsi(rest.substr(0, piece));
            rest.remove_prefix(piece);
        }
        EXPECT_EQ(pieces, DecodeAnsi(text)) << testing::PrintToString(text) << " in pieces of " << most;
    }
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

// The wide stream encodes into room of its own: in pieces of any room from 2
// bytes, the bytes are those of the whole text, and a piece never ends inside
// a character (a double-byte one, or the '?' of a surrogate pair).
TEST(AnsiText, EncodesCodePage936InPiecesOfAnyRoom)
{
    const std::vector<std::wstring> texts{
        L"已添加规则: Vek.Firewall.Rules手工",
        L"a\u0e01\u4e2d\u00C0x",
        std::wstring{L'\u4e2d', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDD25), L'b', L'\u6587'},
        std::wstring(L"a\0b", 3),
    };
    for (const std::wstring& text : texts) {
        for (const std::size_t room : {2, 3, 4, 7, 64}) {
            std::wstring_view rest = text;
            std::string bytes;
            char piece[64];
            while (!rest.empty()) {
                const std::size_t length = EncodeCodePage936Piece(rest, piece, room);
                ASSERT_GT(length, 0u) << room;
                ASSERT_LE(length, room);
                // What is left is what a whole encoding would give after the piece.
                bytes.append(piece, length);
                EXPECT_EQ(bytes + EncodeCodePage936(rest), EncodeCodePage936(text)) << room;
            }
            EXPECT_EQ(bytes, EncodeCodePage936(text)) << room;
        }
    }
}

TEST(AnsiText, ValidTextRoundTrips)
{
    for (const std::string bytes : {"此规则由 Vek 防火墙规则批量添加工具创建。", "Vek防火墙规则", "1.2.3.4,5.6.7.0/24"})
        EXPECT_EQ(EncodeCodePage936(DecodeAnsi(bytes)), bytes);
}

}  // namespace

namespace {

// Address space of the given size that any access faults on: a view over it
// has a real length, and a conversion that touched a byte would crash.
class Untouchable {
public:
    explicit Untouchable(std::size_t size) : size_(size)
    {
        memory_ = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~Untouchable()
    {
        if (memory_ != MAP_FAILED) munmap(memory_, size_);
    }
    Untouchable(const Untouchable&) = delete;
    Untouchable& operator=(const Untouchable&) = delete;
    bool Made() const { return memory_ != MAP_FAILED; }
    const char* data() const { return static_cast<const char*>(memory_); }

private:
    void* memory_;
    std::size_t size_;
};

// A length of 2^31 or more was once cut by a cast to int: the text reached
// the firewall short (as "*", or a shorter network). Now it is refused whole,
// before a byte is read, for lengths that a cast to int or to 32 bits would
// turn small.
TEST(DecodeAnsi, TextTooLongForTheConversionIsRefusedNeverCut)
{
    for (const std::size_t length :
         {MostConvertedText + 1, std::size_t{1} << 32, (std::size_t{1} << 32) + 5}) {
        Untouchable memory(length);
        if (!memory.Made()) GTEST_SKIP() << "no room for " << length << " bytes of address space";
        EXPECT_THROW(DecodeAnsi(std::string_view(memory.data(), length)), TextTooLong) << length;
    }
    EXPECT_EQ(DecodeAnsi(std::string(3, 'a')), L"aaa");
}

}  // namespace

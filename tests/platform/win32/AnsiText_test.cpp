// The Windows bodies of DecodeAnsi, EncodeAnsi and EncodeCodePage936, run under Wine with
// code page 936 as the ANSI code page. Byte strings are written out in hex so
// that the cases do not depend on the compiler's execution character set.
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include <WindowsBase.h>

#include "platform/AnsiText.h"

namespace {

using namespace std::string_view_literals;

struct Case {
    const char* what;
    std::string_view narrow;
    std::wstring_view wide;
};

// Both directions hold for these: decoding narrow gives wide, encoding wide
// gives narrow.
const Case RoundTrips[] = {
    {"empty text", ""sv, L""sv},
    {"ASCII", "Vek.Firewall.Rules1"sv, L"Vek.Firewall.Rules1"sv},
    {"NUL bytes inside and at the end are kept", "a\0b\0"sv, L"a\0b\0"sv},
    {"double-byte characters", "\xB7\xC0\xBB\xF0\xC7\xBD 10.0.0.1"sv, L"\u9632\u706B\u5899 10.0.0.1"sv},
    {"full-width punctuation", "\xA3\xBA\xA3\xAC"sv, L"\uFF1A\uFF0C"sv},
};

// Characters that code page 936 cannot show become one '?' each.
const wchar_t ReversedPair[] = {0xDD25, 0xD83D};
const wchar_t LoneHigh[] = {L'a', 0xD83D, L'b'};
const Case Unencodable[] = {
    {"Thai letter", "a?b"sv, L"a\u0E01b"sv},
    {"only unencodable characters", "??"sv, L"\u0E01\u0E02"sv},
    {"no best-fit look-alikes", "?x?"sv, L"\u00C0x\u00B5"sv},
    {"a surrogate pair is one character", "a?b"sv, L"a\U0001F525b"sv},
    {"a low surrogate before a high one is no pair", "??"sv, std::wstring_view(ReversedPair, 2)},
    {"a lone high surrogate", "a?b"sv, std::wstring_view(LoneHigh, 3)},
};

// UTF-16 text (an address file saved as "Unicode") to the ANSI code page.
struct Utf16Case {
    const char* what;
    std::u16string_view utf16;
    std::string_view narrow;
};

const Utf16Case FromUtf16[] = {
    {"empty text", u""sv, ""sv},
    {"ASCII with NUL characters kept", u"1.1\0.1.1\0"sv, "1.1\0.1.1\0"sv},
    {"Chinese", u"\u4E1A\u4E2D\u56FD"sv, "\xD2\xB5\xD6\xD0\xB9\xFA"sv},
    {"unencodable character", u"a\u0E01b"sv, "a?b"sv},
    {"each unit of a surrogate pair", u"\U0001F600"sv, "??"sv},
    {"unpaired surrogate", u"\xD800" "1"sv, "?1"sv},
};

int failures = 0;

void Expect(bool ok, const char* function, const char* what)
{
    if (ok) return;
    std::printf("FAIL: %s: %s\n", function, what);
    ++failures;
}

}  // namespace

int main()
{
    for (const Case& c : RoundTrips) {
        Expect(DecodeAnsi(c.narrow) == c.wide, "DecodeAnsi", c.what);
        Expect(EncodeCodePage936(c.wide) == c.narrow, "EncodeCodePage936", c.what);
    }
    for (const Case& c : Unencodable) Expect(EncodeCodePage936(c.wide) == c.narrow, "EncodeCodePage936", c.what);
    // The wide stream encodes into room of its own: in pieces of any room
    // from 2 bytes, the same bytes, and no piece ends inside a character.
    for (const Case* list : {RoundTrips, Unencodable}) {
        const std::size_t count = list == RoundTrips ? std::size(RoundTrips) : std::size(Unencodable);
        for (std::size_t i = 0; i < count; ++i) {
            const Case& c = list[i];
            for (const std::size_t room : {2, 3, 4, 7}) {
                std::wstring_view rest = c.wide;
                std::string bytes;
                bool pieces = true;
                while (!rest.empty() && pieces) {
                    char piece[8];
                    const std::size_t length = EncodeCodePage936Piece(rest, piece, room);
                    bytes.append(piece, length);
                    pieces = length > 0 && length <= room && EncodeCodePage936(c.wide) == bytes + EncodeCodePage936(rest);
                }
                Expect(pieces && bytes == c.narrow, "EncodeCodePage936Piece", c.what);
            }
        }
    }
    // DecodedLength counts what DecodeAnsi makes, valid bytes or not.
    for (const std::string_view text : {""sv, "plain"sv, "\xD6\xD0\xCE\xC4"sv, "\x80"sv, "\xFF"sv, "x\x81"sv,
                                        "\x81\x0A" "b"sv, "a\x81\x40" "b\x81\x7E"sv, "\xD6\xD0\xFF\xCE\xC4"sv,
                                        "\xA2\xA0\xFE\xFF\x81"sv})
        Expect(DecodedLength(text) == DecodeAnsi(text).size(), "DecodedLength", "the length of DecodeAnsi's text");
    // Decoded a piece at a time, each as long as AnsiPieceLength says, a text
    // gives what decoding it whole gives: no piece ends inside a character.
    for (const std::string_view text : {"plain"sv, "\xD6\xD0\xCE\xC4"sv, "a\xD6\xD0\xCE\xC4"sv, "x\x81"sv,
                                        "\x81\x0A" "b"sv, "a\x81\x40" "b\x81\x7E"sv, "\xD6\xD0\xFF\xCE\xC4"sv,
                                        "\xA2\xA0\xFE\xFF\x81\x81\x81\x40"sv, "\x80\xD6\xD0,\xD6\xD0\xD6"sv}) {
        for (const std::size_t most : {0, 1, 2, 3, 5}) {
            std::wstring pieces;
            bool cut = true;
            for (std::string_view rest = text; !rest.empty() && cut;) {
                const std::size_t piece = AnsiPieceLength(rest, most);
                const std::size_t off = piece > most ? piece - most : most - piece;
                cut = piece > 0 && piece <= rest.size() && (rest.size() <= most ? piece == rest.size() : off <= 3);
                pieces += DecodeAnsi(rest.substr(0, piece));
                rest.remove_prefix(piece);
            }
            Expect(cut && pieces == DecodeAnsi(text), "AnsiPieceLength", "a text decoded in pieces as a whole");
        }
    }
    for (const Utf16Case& c : FromUtf16) Expect(EncodeAnsi(c.utf16) == c.narrow, "EncodeAnsi", c.what);
    // MultiByteToWideChar counts in int: a length of 2^31 or more, cast, once
    // cut the text (it reached the firewall as "*" or a shorter network). It
    // is refused whole, before a byte is read: the view lies over address
    // space that is reserved only, so any read would crash.
    for (const std::size_t length : {MostConvertedText + 1, std::size_t{1} << 32, (std::size_t{1} << 32) + 5}) {
        void* reserved = VirtualAlloc(nullptr, length, MEM_RESERVE, PAGE_NOACCESS);
        if (reserved == nullptr) {
            std::printf("skipped: no room for %zu bytes of address space\n", length);
            continue;
        }
        bool refused = false;
        try {
            DecodeAnsi(std::string_view(static_cast<const char*>(reserved), length));
        } catch (const TextTooLong&) {
            refused = true;
        }
        Expect(refused, "DecodeAnsi", "a text of 2^31 bytes or more is refused, never cut");
        VirtualFree(reserved, 0, MEM_RELEASE);
    }
    if (failures == 0) std::printf("PASS: AnsiText\n");
    return failures == 0 ? 0 : 1;
}

#pragma once
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

// The most characters a text handed to the firewall may have: the platform's
// conversions count in int, and an automation string's length in bytes must
// fit in 32 bits.
inline constexpr std::size_t MostConvertedText = 0x7FFFFFFF;

// Thrown by a conversion given more than MostConvertedText characters: such a
// text is never cut.
class TextTooLong : public std::exception {
public:
    const char* what() const noexcept override { return "text too long to convert"; }
};

// Decodes narrow text with the system's active ANSI code page (code page 936
// where there is none). The whole text is converted, NUL bytes included; bytes
// that are not valid in the code page are replaced, as the platform's
// conversion does by default. Throws TextTooLong beyond MostConvertedText
// bytes, std::bad_alloc when memory runs out.
std::wstring DecodeAnsi(std::string_view text);

// How many wide characters DecodeAnsi(text) gives, counted without making
// them: nothing is allocated, whatever the text's length. Throws TextTooLong
// as DecodeAnsi does.
std::size_t DecodedLength(std::string_view text);

// Where text may be cut to decode it a piece at a time: the length of its
// first whole characters, near `most` bytes (a character's length either side
// at most), all of text when that is no longer than most, never 0 when text
// is not empty. Decoding text piece by piece, each piece this long from where
// the last ended, gives what DecodeAnsi(text) gives, so a long text needs no
// wide copy of its whole. Allocates nothing.
std::size_t AnsiPieceLength(std::string_view text, std::size_t most) noexcept;

// Decodes text as DecodeAnsi does, a piece of about 64 KiB at a time cut by
// AnsiPieceLength, giving each piece's wide text to take in order: a long
// text is never held wide whole. Throws as DecodeAnsi does.
template <class Take>
void DecodeAnsiInPieces(std::string_view text, Take&& take)
{
    constexpr std::size_t PieceBytes = std::size_t{1} << 16;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t piece = AnsiPieceLength(rest, PieceBytes);
        take(DecodeAnsi(rest.substr(0, piece)));
        rest.remove_prefix(piece);
    }
}

// Encodes UTF-16 text with the system's active ANSI code page (code page 936
// where there is none), NUL characters included. A character that the code
// page cannot show becomes '?', never a look-alike; in code page 936 that is
// each unit of a surrogate pair (an emoji is "??").
std::string EncodeAnsi(std::u16string_view text);

// Decodes code page 936 text (the program's own narrow texts), whatever the
// ANSI code page; bytes that are not valid there are replaced.
std::wstring DecodeCodePage936(std::string_view text);

// Encodes wide text as code page 936, the encoding of the program's own
// narrow texts. A character that code page 936 cannot show becomes '?'.
std::string EncodeCodePage936(std::wstring_view text);

// Encodes the start of text as EncodeCodePage936 does, into the room bytes at
// bytes, allocating nothing: whole characters that fit are written (a
// character takes one byte or two; a UTF-16 surrogate pair is one) and taken
// off the front of text. Returns how many bytes were written, which is
// more than 0 while text is not empty and room is 2 or more.
std::size_t EncodeCodePage936Piece(std::wstring_view& text, char* bytes, std::size_t room);

#include "platform/AnsiText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/linux/console/Iconv.h"

// Linux has no active ANSI code page; the program's own narrow texts are code
// page 936, so that is what decodes them.

namespace {

constexpr wchar_t Replacement = 0xFFFD;

// iconv handles keep conversion state, so each thread has its own.
Iconv& Decoder()
{
    thread_local Iconv decoder("WCHAR_T", "GBK");
    return decoder;
}

Iconv& Encoder()
{
    thread_local Iconv encoder("GBK", "WCHAR_T");
    return encoder;
}

// ASCII is the same in code page 936 and in wide text, and most of what the
// tool converts (names, addresses, ports) is ASCII: such runs are copied
// straight, and only the others go through iconv.
template <class Char>
bool IsAscii(Char c)
{
    return c >= 0 && static_cast<std::uint32_t>(c) < 0x80;
}

template <class Char>
std::size_t AsciiRun(std::basic_string_view<Char> text)
{
    std::size_t length = 0;
    while (length < text.size() && IsAscii(text[length])) ++length;
    return length;
}

template <class Char>
std::size_t OtherRun(std::basic_string_view<Char> text)
{
    std::size_t length = 0;
    while (length < text.size() && !IsAscii(text[length])) ++length;
    return length;
}

void AppendWide(std::wstring& out, const std::string& bytes)
{
    const std::size_t count = bytes.size() / sizeof(wchar_t);
    const std::size_t used = out.size();
    out.resize(used + count);
    std::memcpy(out.data() + used, bytes.data(), count * sizeof(wchar_t));
}

// Decodes a run that starts with a byte outside ASCII.
void DecodeOther(std::string_view text, std::wstring& out)
{
    Iconv& decoder = Decoder();
    if (!decoder.valid()) {
        out.append(text.size(), Replacement);
        return;
    }
    decoder.Reset();
    std::string bytes;
    while (!text.empty()) {
        bytes.clear();
        decoder.Convert(text, bytes);
        AppendWide(out, bytes);
        // What is left starts with an invalid character, or is a lead byte
        // that the text ends on: one U+FFFD for it, then go on after it. An
        // ASCII byte after a bad lead byte is kept, as Windows keeps it.
        if (!text.empty()) {
            out += Replacement;
            text.remove_prefix(CodePage936SequenceLength(text));
            decoder.Reset();
        }
    }
}

// True when the wide characters held in bytes begin with a high surrogate
// followed by a low one.
bool StartsWithSurrogatePair(std::string_view bytes)
{
    if (bytes.size() < 2 * sizeof(wchar_t)) return false;
    wchar_t units[2];
    std::memcpy(units, bytes.data(), sizeof units);
    const auto high = static_cast<std::uint32_t>(units[0]), low = static_cast<std::uint32_t>(units[1]);
    return high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
}

// Encodes the first count characters of text, all outside ASCII, into the
// room at out, as many as fit; takes what it wrote off text. False when some
// did not fit.
bool EncodeOther(std::wstring_view& text, std::size_t count, char*& out, std::size_t& room)
{
    Iconv& encoder = Encoder();
    if (!encoder.valid()) {
        const std::size_t shown = std::min(count, room);
        out = std::fill_n(out, shown, '?');
        room -= shown;
        text.remove_prefix(shown);
        return shown == count;
    }
    encoder.Reset();
    std::string_view input(reinterpret_cast<const char*>(text.data()), count * sizeof(wchar_t));
    while (!input.empty()) {
        const Iconv::Stop stop = encoder.ConvertInto(input, out, room);
        if (stop == Iconv::Stop::Full || (stop != Iconv::Stop::Done && room == 0)) break;
        if (stop != Iconv::Stop::Done) {
            // One character that code page 936 cannot show. Wide text here is
            // whole code points; should it hold a UTF-16 surrogate pair, the
            // pair is one character, as on Windows.
            *out++ = '?';
            --room;
            const std::size_t units = StartsWithSurrogatePair(input) ? 2 : 1;
            input.remove_prefix(std::min(input.size(), units * sizeof(wchar_t)));
            encoder.Reset();
        }
    }
    text.remove_prefix(count - input.size() / sizeof(wchar_t));
    return input.empty();
}

}  // namespace

std::wstring DecodeAnsi(std::string_view text)
{
    // No conversion here counts in int, but the text goes on to an automation
    // string, which cannot hold it whole: refused as on Windows.
    if (text.size() > MostConvertedText) throw TextTooLong();
    std::wstring out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t ascii = AsciiRun(text);
        out.append(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
        text.remove_prefix(ascii);
        // A double-byte character's trail byte may be ASCII, so the run handed
        // to iconv ends only at an ASCII byte that follows a whole character.
        std::size_t other = 0;
        while (other < text.size() && !IsAscii(text[other]))
            other += std::max<std::size_t>(1, CodePage936SequenceLength(text.substr(other)));
        other = std::min(other, text.size());
        DecodeOther(text.substr(0, other), out);
        text.remove_prefix(other);
    }
    return out;
}

std::size_t DecodedLength(std::string_view text)
{
    if (text.size() > MostConvertedText) throw TextTooLong();
    // DecodeAnsi gives one character for each ASCII byte and for each code
    // page 936 sequence, converted or replaced by one U+FFFD.
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count)
        at += IsAscii(text[at]) ? 1 : CodePage936SequenceLength(text.substr(at));
    return count;
}

std::size_t AnsiPieceLength(std::string_view text, std::size_t most) noexcept
{
    if (text.size() <= most) return text.size();
    // Walked from the start, where a character starts, as DecodeAnsi and
    // DecodedLength walk it.
    std::size_t at = 0;
    do
        at += IsAscii(text[at]) ? 1 : CodePage936SequenceLength(text.substr(at));
    while (at < most);
    return at;
}

std::string EncodeAnsi(std::u16string_view text)
{
    // Code page 936 has no character beyond the BMP. Windows converts each
    // unit of a surrogate pair on its own (so an emoji is "??"), and so does
    // this: every surrogate becomes U+FFFD, which code page 936 shows as '?'.
    std::wstring wide;
    wide.reserve(text.size());
    for (char16_t unit : text) wide += unit >= 0xD800 && unit <= 0xDFFF ? Replacement : static_cast<wchar_t>(unit);
    return EncodeCodePage936(wide);
}

// The stand-in's ANSI code page is code page 936.
std::wstring DecodeCodePage936(std::string_view text) { return DecodeAnsi(text); }

std::size_t EncodeCodePage936Piece(std::wstring_view& text, char* bytes, std::size_t room)
{
    char* out = bytes;
    while (!text.empty() && room > 0) {
        const std::size_t ascii = std::min(AsciiRun(text), room);
        for (std::size_t i = 0; i < ascii; ++i) *out++ = static_cast<char>(text[i]);
        room -= ascii;
        text.remove_prefix(ascii);
        const std::size_t other = OtherRun(text);
        if (other > 0 && !EncodeOther(text, other, out, room)) break;
    }
    return static_cast<std::size_t>(out - bytes);
}

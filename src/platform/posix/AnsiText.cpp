#include "platform/AnsiText.h"

#include <algorithm>
#include <cstring>

#include "Iconv.h"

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

void AppendWide(std::wstring& out, const std::string& bytes)
{
    const std::size_t count = bytes.size() / sizeof(wchar_t);
    const std::size_t used = out.size();
    out.resize(used + count);
    std::memcpy(out.data() + used, bytes.data(), count * sizeof(wchar_t));
}

}  // namespace

std::wstring DecodeAnsi(std::string_view text)
{
    std::wstring out;
    Iconv& decoder = Decoder();
    if (!decoder.valid()) {
        for (char c : text) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : Replacement;
        return out;
    }
    decoder.Reset();
    out.reserve(text.size());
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
    return out;
}

std::string EncodeCodePage936(std::wstring_view text)
{
    std::string out;
    Iconv& encoder = Encoder();
    if (!encoder.valid()) {
        for (wchar_t c : text) out += c >= 0 && c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    encoder.Reset();
    out.reserve(text.size() * 2);
    std::string_view input(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    while (!input.empty()) {
        encoder.Convert(input, out);
        if (!input.empty()) {
            // One wide character that code page 936 cannot show.
            out += '?';
            input.remove_prefix(std::min(input.size(), sizeof(wchar_t)));
            encoder.Reset();
        }
    }
    return out;
}

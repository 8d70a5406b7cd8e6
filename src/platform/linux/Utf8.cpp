#include "platform/linux/Utf8.h"

#include <cstdint>

namespace {

constexpr char32_t Replacement = 0xFFFD;

void Append(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = Replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string ToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) Append(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c)));
    return out;
}

std::wstring FromUtf8(std::string_view text)
{
    std::wstring out;
    AssignFromUtf8(text, out);
    return out;
}

void AssignFromUtf8(std::string_view text, std::wstring& out)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // At most one character a byte: written in place, then cut to length
    // (a store's walk decodes millions of texts).
    out.resize(text.size());
    std::size_t written = 0;
    const auto* const in = reinterpret_cast<const unsigned char*>(text.data());
    wchar_t* const to = out.data();
    for (std::size_t at = 0; at < text.size();) {
        // Sixteen bytes of ASCII (most of what a store holds) at a time,
        // widened without a branch a byte.
        constexpr std::size_t Run = 16;
        if (text.size() - at >= Run) {
            unsigned ored = 0;
            for (std::size_t i = 0; i < Run; ++i) ored |= in[at + i];
            if (ored < 0x80) {
                for (std::size_t i = 0; i < Run; ++i) to[written + i] = static_cast<wchar_t>(in[at + i]);
                written += Run;
                at += Run;
                continue;
            }
        }
        const unsigned char lead = byte(at);
        if (lead < 0x80) {
            out[written++] = static_cast<wchar_t>(lead);
            ++at;
            continue;
        }
        // Length and the allowed range of the second byte, which excludes
        // overlong forms, surrogates and values above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t used = 1;
        bool complete = length != 0;
        for (; complete && used < length; ++used) {
            if (at + used >= text.size()) {
                complete = false;
                break;
            }
            const unsigned char next = byte(at + used);
            const unsigned char min = used == 1 ? low : 0x80;
            const unsigned char max = used == 1 ? high : 0xBF;
            if (next < min || next > max) {
                complete = false;
                break;
            }
            value = (value << 6) | (next & 0x3F);
        }
        out[written++] = complete ? static_cast<wchar_t>(value) : static_cast<wchar_t>(Replacement);
        at += used;
    }
    out.resize(written);
}

#include "platform/AnsiText.h"

#include <algorithm>

#include <ComApi.h>

std::wstring DecodeAnsi(std::string_view text)
{
    // An explicit length (never -1) converts the whole text, NUL bytes
    // included, and adds no terminator of its own.
    if (text.empty()) return {};
    if (text.size() > MostConvertedText) throw TextTooLong();
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
    wide.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return wide;
}

std::size_t DecodedLength(std::string_view text)
{
    if (text.empty()) return 0;
    if (text.size() > MostConvertedText) throw TextTooLong();
    // With no output buffer the conversion only counts.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    return needed > 0 ? static_cast<std::size_t>(needed) : 0;
}

namespace {

// The lead bytes of the ANSI code page, from the system's table of it: in a
// double-byte code page a character is a lead byte and the byte after it, or
// one other byte. A UTF-8 code page has none, and is walked by its own rule.
struct AnsiLeadBytes {
    bool utf8 = false;
    bool lead[256] = {};
};

const AnsiLeadBytes& LeadBytes()
{
    static const AnsiLeadBytes table = [] {
        AnsiLeadBytes made;
        made.utf8 = GetACP() == CP_UTF8;
        CPINFO info{};
        if (made.utf8 || !GetCPInfo(CP_ACP, &info)) return made;
        // Pairs of the first and the last byte of a range, ended by two zeros.
        for (int at = 0; at + 1 < MAX_LEADBYTES && info.LeadByte[at] != 0; at += 2)
            for (unsigned byte = info.LeadByte[at]; byte <= info.LeadByte[at + 1] && byte < 256; ++byte)
                made.lead[byte] = true;
        return made;
    }();
    return table;
}

}  // namespace

std::size_t AnsiPieceLength(std::string_view text, std::size_t most) noexcept
{
    if (text.size() <= most) return text.size();
    if (most == 0) most = 1;
    const AnsiLeadBytes& table = LeadBytes();
    const auto byte = [text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    if (table.utf8) {
        // A character starts at any byte but a continuation byte (10xxxxxx),
        // and has three of them at most; past those, a continuation byte is
        // one of its own.
        for (std::size_t cut = most; cut > 0 && cut + 3 >= most; --cut)
            if ((byte(cut) & 0xC0) != 0x80) return cut;
        return most;
    }
    // Walked from the start, where a character starts.
    std::size_t at = 0;
    while (at < most) at += table.lead[byte(at)] && at + 1 < text.size() ? 2 : 1;
    return at;
}

std::string EncodeAnsi(std::u16string_view text)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16 on Windows");
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // Best-fit mapping would turn a character the code page lacks into a
    // look-alike (a full-width digit into a digit, say), so an address could
    // change on the way. A UTF-8 code page takes neither the flag nor a
    // default character; it shows every character, an unpaired surrogate as
    // U+FFFD.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* const fallback = utf8 ? nullptr : "?";
    const int needed = WideCharToMultiByte(CP_ACP, flags, wide, length, nullptr, 0, fallback, nullptr);
    if (needed <= 0) return {};
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    const int written = WideCharToMultiByte(CP_ACP, flags, wide, length, bytes.data(), needed, fallback, nullptr);
    bytes.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return bytes;
}

namespace {

constexpr UINT CodePage936 = 936;

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring DecodeCodePage936(std::string_view text)
{
    if (text.empty()) return {};
    if (text.size() > MostConvertedText) throw TextTooLong();
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(936, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(936, 0, text.data(), length, wide.data(), needed);
    wide.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return wide;
}

std::size_t EncodeCodePage936Piece(std::wstring_view& text, char* bytes, std::size_t room)
{
    // Code page 936 has nothing beyond the Basic Multilingual Plane, so a
    // surrogate pair (one character) is one '?', as is a surrogate on its own;
    // the system's conversion would give one '?' per code unit.
    std::size_t used = 0;
    while (!text.empty() && room - used >= 2) {
        if (IsSurrogate(text[0])) {
            const bool pair = text.size() >= 2 && IsHighSurrogate(text[0]) && IsLowSurrogate(text[1]);
            bytes[used++] = '?';
            text.remove_prefix(pair ? 2 : 1);
            continue;
        }
        // Each character of the run takes two bytes at most, so the run
        // always fits. Best-fit is turned off: a character that code page 936
        // cannot show becomes '?', never a look-alike (à for À, the Greek μ
        // for the micro sign µ).
        const std::size_t most = std::min<std::size_t>((room - used) / 2, 0x10000);
        std::size_t run = 0;
        while (run < text.size() && run < most && !IsSurrogate(text[run])) ++run;
        const char fallback[] = "?";
        const int written = WideCharToMultiByte(CodePage936, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(run),
                                                bytes + used, static_cast<int>(room - used), fallback, nullptr);
        if (written > 0) {
            used += static_cast<std::size_t>(written);
        } else {
            // The conversion cannot fail on these arguments; should it, each
            // character is one it could not show.
            for (std::size_t i = 0; i < run; ++i) bytes[used++] = '?';
        }
        text.remove_prefix(run);
    }
    return used;
}

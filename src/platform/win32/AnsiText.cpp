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

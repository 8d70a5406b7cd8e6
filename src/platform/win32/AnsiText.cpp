#include "platform/AnsiText.h"

#include <ComApi.h>

std::wstring DecodeAnsi(std::string_view text)
{
    // An explicit length (never -1) converts the whole text, NUL bytes
    // included, and adds no terminator of its own.
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
    wide.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return wide;
}

std::string EncodeCodePage936(std::wstring_view text)
{
    constexpr UINT CodePage936 = 936;
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const char fallback[] = "?";
    const int needed = WideCharToMultiByte(CodePage936, 0, text.data(), length, nullptr, 0, fallback, nullptr);
    if (needed <= 0) return {};
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(CodePage936, 0, text.data(), length, bytes.data(), needed, fallback, nullptr);
    bytes.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return bytes;
}

/*
 * Masks control characters one for one in a copy, keeping the length.
 */
#include "console/ShownText.h"

#include <cstdint>

namespace {

bool IsControl(wchar_t c)
{
    // Where wchar_t is signed, a negative value would otherwise pass the first test.
    const auto code = static_cast<std::uint32_t>(c);
    return code <= 0x1F || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::wstring ShownText(std::wstring_view text)
{
    std::wstring shown(text);
    for (wchar_t& c : shown)
        if (IsControl(c)) c = L'?';
    return shown;
}

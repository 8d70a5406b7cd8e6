#pragma once
// Address files as Windows tools save "Unicode" text: a byte order mark, then
// UTF-16 code units in the order it names.
#include <string>
#include <string_view>

inline std::string Utf16File(std::u16string_view text, bool bigEndian = false)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

#include "platform/AnsiText.h"

std::string EncodeCodePage936(std::wstring_view text)
{
    // A character takes at most two bytes, so the room made here is always
    // enough for the next piece.
    std::string out(text.size() * 2, '\0');
    std::size_t used = 0;
    while (!text.empty()) used += EncodeCodePage936Piece(text, out.data() + used, out.size() - used);
    out.resize(used);
    return out;
}

#include "platform/shared/WideThroughNarrow.h"

#include <iostream>
#include <string_view>

#include "platform/AnsiText.h"
#include "platform/shared/WideLines.h"

namespace {

// Hands the wide lines to std::cout's buffer, whichever it is when they
// come, encoded a piece at a time in room of its own.
class CodePage936Lines : public WideLines {
protected:
    bool Pass(std::wstring_view text) override
    {
        // The buffer itself, not the stream: the stream's tie would come
        // back here.
        std::streambuf* const narrow = std::cout.rdbuf();
        if (narrow == nullptr) return false;
        char bytes[4096];
        while (!text.empty()) {
            const auto length = static_cast<std::streamsize>(EncodeCodePage936Piece(text, bytes, sizeof bytes));
            if (narrow->sputn(bytes, length) != length) return false;
        }
        return true;
    }

    bool FlushDestination() override
    {
        std::streambuf* const narrow = std::cout.rdbuf();
        return narrow != nullptr && narrow->pubsync() == 0;
    }
};

}  // namespace

void WriteWideThroughNarrow()
{
    // Never freed: the streams are flushed once more at exit, after function
    // statics are gone.
    static CodePage936Lines* const buffer = new CodePage936Lines;
    if (std::wcout.rdbuf() != buffer) {
        std::wcout.rdbuf(buffer);
        std::wcout.clear();
    }
    buffer->TieTo(std::cout);
    // The encoder is made now, before the run, so that no line asks for it.
    std::wstring_view sample = L"\u4E2D";
    char bytes[2];
    EncodeCodePage936Piece(sample, bytes, sizeof bytes);
}

#include "platform/shared/WideThroughNarrow.h"

#include <iostream>
#include <streambuf>
#include <string>

#include "platform/AnsiText.h"

namespace {

// Collects wide characters and hands them to std::cout, encoded, at each line
// end and flush. Converting whole pieces keeps UTF-16 surrogate pairs together.
class CodePage936Buffer : public std::wstreambuf {
protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (c == L'\n') WritePending();
        return c;
    }

    std::streamsize xsputn(const char_type* text, std::streamsize count) override
    {
        pending_.append(text, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override
    {
        WritePending();
        std::cout.flush();
        return std::cout ? 0 : -1;
    }

private:
    void WritePending()
    {
        if (pending_.empty()) return;
        const std::string bytes = EncodeCodePage936(pending_);
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        pending_.clear();
    }

    std::wstring pending_;
};

}  // namespace

void WriteWideThroughNarrow()
{
    // Never freed: the streams are flushed once more at exit, after function
    // statics are gone.
    static CodePage936Buffer* const buffer = new CodePage936Buffer;
    if (std::wcout.rdbuf() != buffer) {
        std::wcout.rdbuf(buffer);
        std::wcout.clear();
    }
}

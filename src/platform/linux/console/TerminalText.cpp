#include "platform/linux/console/TerminalText.h"

#include <algorithm>

namespace {

// Bits 0-2 of a Windows attribute are blue, green, red; ANSI colour numbers
// count red, green, blue from bit 0.
int AnsiColour(unsigned bits) { return ((bits & 4) ? 1 : 0) | ((bits & 2) ? 2 : 0) | ((bits & 1) ? 4 : 0); }

}  // namespace

std::string ForegroundSgr(unsigned short attribute)
{
    const unsigned foreground = attribute & 0x0F;
    const int fg = ((foreground & 8) ? 90 : 30) + AnsiColour(foreground);
    return "\x1b[" + std::to_string(fg) + "m";
}

bool IsGbkCompatible(std::string_view charset)
{
    // Spellings differ in case and punctuation ("gbk", "CP-936", "GB-18030").
    std::string name;
    for (char c : charset) {
        if (c >= 'a' && c <= 'z') name += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
    }
    return name == "GBK" || name == "CP936" || name == "MS936" || name == "WINDOWS936" || name == "GB18030";
}

CodePage936Display::CodePage936Display(const char* charset, std::streambuf* destination)
    : converter_(charset, "GBK"), destination_(destination)
{
    setp(pending_, pending_ + sizeof pending_);
}

CodePage936Display::int_type CodePage936Display::overflow(int_type c)
{
    const bool shown = Convert();
    if (traits_type::eq_int_type(c, traits_type::eof())) return shown ? traits_type::not_eof(c) : c;
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return shown ? c : traits_type::eof();
}

int CodePage936Display::sync() { return Convert() && destination_->pubsync() == 0 ? 0 : -1; }

bool CodePage936Display::Convert()
{
    std::string_view input(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    bool shown = true;
    if (!converter_.valid()) {
        shown = destination_->sputn(input.data(), static_cast<std::streamsize>(input.size())) ==
                static_cast<std::streamsize>(input.size());
        input = {};
    }
    char* out = converted_;
    std::size_t room = sizeof converted_;
    while (!input.empty()) {
        const Iconv::Stop stop = converter_.ConvertInto(input, out, room);
        // A lead byte at the end waits for its second byte.
        if (stop == Iconv::Stop::Done || stop == Iconv::Stop::Incomplete) break;
        if (stop == Iconv::Stop::Full || room == 0) {
            shown = Show(static_cast<std::size_t>(out - converted_)) && shown;
            out = converted_;
            room = sizeof converted_;
            continue;
        }
        *out++ = '?';
        --room;
        input.remove_prefix(CodePage936SequenceLength(input));
        converter_.Reset();
    }
    shown = Show(static_cast<std::size_t>(out - converted_)) && shown;
    char* const rest = std::copy(input.begin(), input.end(), pending_);
    setp(pending_, pending_ + sizeof pending_);
    pbump(static_cast<int>(rest - pending_));
    return shown;
}

bool CodePage936Display::Show(std::size_t length)
{
    return length == 0 || destination_->sputn(converted_, static_cast<std::streamsize>(length)) ==
                              static_cast<std::streamsize>(length);
}

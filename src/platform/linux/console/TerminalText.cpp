#include "platform/linux/console/TerminalText.h"


namespace {

// Bits 0-2 of a Windows attribute are blue, green, red; ANSI colour numbers
// count red, green, blue from bit 0.
int AnsiColour(unsigned bits) { return ((bits & 4) ? 1 : 0) | ((bits & 2) ? 2 : 0) | ((bits & 1) ? 4 : 0); }

constexpr std::size_t PendingLimit = 4096;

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
}

CodePage936Display::int_type CodePage936Display::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= PendingLimit) Convert();
    return c;
}

std::streamsize CodePage936Display::xsputn(const char_type* text, std::streamsize count)
{
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= PendingLimit) Convert();
    return count;
}

int CodePage936Display::sync()
{
    Convert();
    return destination_->pubsync();
}

void CodePage936Display::Convert()
{
    std::string_view input(pending_);
    converted_.clear();
    while (!input.empty()) {
        if (!converter_.valid()) {
            converted_.append(input);
            input = {};
            break;
        }
        // A lead byte at the end waits for its second byte.
        if (converter_.Convert(input, converted_) || input.empty()) break;
        converted_ += '?';
        input.remove_prefix(CodePage936SequenceLength(input));
        converter_.Reset();
    }
    destination_->sputn(converted_.data(), static_cast<std::streamsize>(converted_.size()));
    pending_.erase(0, pending_.size() - input.size());
}

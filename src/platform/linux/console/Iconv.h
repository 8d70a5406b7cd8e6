#pragma once
// A glibc iconv conversion, opened once and reused: opening one costs far
// more than converting a line.

#include <iconv.h>

#include <string>
#include <string_view>

#include "platform/Owner.h"

// iconv_open's "no conversion".
struct NoConversion {
    static iconv_t value() noexcept { return reinterpret_cast<iconv_t>(-1); }
};
using IconvHandle = Owner<iconv_t, decltype(&iconv_close), iconv_close, NoConversion>;

class Iconv {
public:
    Iconv(const char* to, const char* from) noexcept : handle_(iconv_open(to, from)) {}

    bool valid() const noexcept { return static_cast<bool>(handle_); }

    // Converts input into output (appended), leaving a trailing incomplete
    // sequence in input. At an invalid or unconvertible sequence it stops
    // with input at that sequence and returns false; true when all that could
    // be converted was.
    bool Convert(std::string_view& input, std::string& output);

    // Converts what fits into the room bytes at out, allocating nothing:
    // input and out move past what was converted, room shrinks by what was
    // written. Stops at the end of input (Done), when the next character does
    // not fit (Full), at an invalid or unconvertible sequence (Invalid) or at
    // an incomplete one that input ends on (Incomplete), input at it.
    enum class Stop { Done, Full, Invalid, Incomplete };
    Stop ConvertInto(std::string_view& input, char*& out, std::size_t& room) noexcept;

    // Forgets any shift state, before an unrelated text.
    void Reset() noexcept { iconv(handle_.get(), nullptr, nullptr, nullptr, nullptr); }

private:
    IconvHandle handle_;
};

// The length of the code page 936 character that text starts with, as far as
// its bytes' shape goes: 2 for a lead byte (0x81-0xFE) followed by a trail
// byte (0x40-0x7E, 0x80-0xFE), otherwise 1. Used to replace an invalid or
// unconvertible character as one, without swallowing an ASCII byte after a
// bad lead byte.
inline std::size_t CodePage936SequenceLength(std::string_view text)
{
    if (text.size() < 2) return text.empty() ? 0 : 1;
    const auto lead = static_cast<unsigned char>(text[0]);
    const auto trail = static_cast<unsigned char>(text[1]);
    const bool isLead = lead >= 0x81 && lead <= 0xFE;
    const bool isTrail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
    return isLead && isTrail ? 2 : 1;
}

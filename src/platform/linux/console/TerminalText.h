#pragma once
// How the stand-in console shows the program's output on a terminal: text
// attributes as ANSI SGR sequences, and code page 936 text converted to the
// terminal's character set where that is not GBK-compatible.

#include <streambuf>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/linux/console/Iconv.h"

// The SGR sequence that sets the foreground of a Windows console attribute,
// bits 0-2 (blue, green, red) and bit 3 its intensity; the other bits, the
// background among them, are left alone. 0x0A gives "\x1b[92m".
std::string ForegroundSgr(unsigned short attribute);

// The SGR sequence back to the terminal's own foreground and background.
inline constexpr std::string_view DefaultColorsSgr = "\x1b[39;49m";

// True for the character sets that show code page 936 bytes as they are
// (GBK, CP936, GB18030), however they are spelled.
bool IsGbkCompatible(std::string_view charset);

// A stream buffer that converts code page 936 bytes to charset and writes
// them to destination. A double-byte character split across writes is kept
// until its second byte comes; sync() writes all that is complete and
// flushes destination. A byte that cannot be converted shows as '?'. The
// bytes wait, and are converted, in room of the object's own: writing
// allocates nothing, so a line is never lost for want of memory.
class CodePage936Display : public std::streambuf {
public:
    CodePage936Display(const char* charset, std::streambuf* destination);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Converts what waits but an incomplete character at its end, which
    // moves to the front. False when destination took less than all.
    bool Convert();
    bool Show(std::size_t length);

    Iconv converter_;
    std::streambuf* destination_;
    char pending_[4096];  // code page 936 bytes not yet converted
    char converted_[4096];
};

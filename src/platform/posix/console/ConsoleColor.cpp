#include "platform/ConsoleColor.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/posix/console/TerminalText.h"

namespace {

// The terminal's character set, from the user's locale settings; the program
// itself sets no locale, so the process's own stays "C".
std::string TerminalCharset()
{
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return "UTF-8";
    std::string charset = nl_langinfo_l(CODESET, user);
    freelocale(user);
    // Without locale settings (the "C" locale, ASCII), assume the UTF-8 that
    // terminals use today: ASCII could not show the text at all.
    if (charset == "ANSI_X3.4-1968" || charset == "ASCII") return "UTF-8";
    return charset;
}

// On a terminal that does not read code page 936, convert for display, as
// the Windows console does with its output code page. Redirected output is
// left alone: it is the program's bytes.
bool PrepareTerminal()
{
    if (!isatty(STDOUT_FILENO)) return false;
    const std::string charset = TerminalCharset();
    if (IsGbkCompatible(charset)) return false;
    // Never freed: std::cout is flushed once more at exit, after static
    // objects are gone.
    static auto* const display = new CodePage936Display(charset.c_str(), std::cout.rdbuf());
    std::cout.rdbuf(display);
    return true;
}

[[maybe_unused]] const bool terminalPrepared = PrepareTerminal();

}  // namespace

// Named for the linker (see CMakeLists.txt), so that the terminal is prepared
// in every program that links the stand-in.
extern "C" const bool vek_standin_console_anchor = true;

// A terminal's own colours cannot be read back, but SGR 39 and 49 return to
// them, which is what restoring means here.

ConsoleColors::ConsoleColors() : console_(isatty(STDOUT_FILENO) != 0) {}

void ConsoleColors::SetForeground(TextColor color)
{
    if (!console_) return;
    // Text already written keeps the colour it was written in.
    std::cout.flush();
    const std::string sequence = ForegroundSgr(static_cast<unsigned short>(color));
    std::fwrite(sequence.data(), 1, sequence.size(), stdout);
    std::fflush(stdout);
    changed_ = true;
}

void ConsoleColors::Restore()
{
    if (!changed_) return;
    std::cout.flush();
    std::fwrite(DefaultColorsSgr.data(), 1, DefaultColorsSgr.size(), stdout);
    std::fflush(stdout);
    changed_ = false;
}

#include "platform/ConsoleColor.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/linux/console/TerminalText.h"

// A terminal's own colours cannot be read back, but SGR 39 and 49 return to
// them, which is what restoring means here.

ConsoleColors::ConsoleColors() : console_(isatty(STDOUT_FILENO) != 0) {}

void ConsoleColors::SetForeground(TextColor color)
{
    if (!console_) return;
    // Text already written keeps the colour it was written in: the sequence
    // goes the way of the text, after it.
    std::cout << ForegroundSgr(static_cast<unsigned short>(color)) << std::flush;
    changed_ = true;
}

void ConsoleColors::Restore()
{
    if (!changed_) return;
    std::cout << DefaultColorsSgr << std::flush;
    changed_ = false;
}

#include "platform/ConsoleColor.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/linux/console/TerminalText.h"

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

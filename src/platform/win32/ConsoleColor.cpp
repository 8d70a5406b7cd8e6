#include "platform/ConsoleColor.h"

#include <iostream>

#include <ComApi.h>

namespace {

constexpr WORD ForegroundBits = FOREGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_RED | FOREGROUND_INTENSITY;

HANDLE Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

ConsoleColors::ConsoleColors()
{
    // Fails on a redirected handle, where colour means nothing.
    CONSOLE_SCREEN_BUFFER_INFO info;
    console_ = GetConsoleScreenBufferInfo(Output(), &info) != 0;
    if (console_) original_ = info.wAttributes;
}

void ConsoleColors::SetForeground(TextColor color)
{
    if (!console_) return;
    // The attribute applies to what reaches the console after the call, so
    // the text buffered so far must go out in the old colour first.
    std::cout.flush();
    const WORD attributes = static_cast<WORD>((original_ & ~ForegroundBits) | static_cast<WORD>(color));
    SetConsoleTextAttribute(Output(), attributes);
    changed_ = true;
}

void ConsoleColors::Restore()
{
    if (!changed_) return;
    std::cout.flush();
    SetConsoleTextAttribute(Output(), original_);
    changed_ = false;
}

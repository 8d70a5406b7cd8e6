#include "platform/ConsoleColor.h"

#include <iostream>

#include <ComApi.h>

void SetConsoleTextColor(unsigned short attribute)
{
    // The attribute applies to what reaches the console after the call, so
    // the text buffered so far must go out in the old colour first.
    std::cout.flush();
    static const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // Fails on a redirected handle, where colour means nothing.
    SetConsoleTextAttribute(output, attribute);
}

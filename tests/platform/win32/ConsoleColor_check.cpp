// The Windows body of ConsoleColors against a console screen buffer with
// colours of the user's own (white on blue, and others): a colour changes the
// foreground bits only, and the attributes found come back on Restore and at
// the owner's end. Writes PASS or FAIL lines to the file named by its
// argument, since standard output is the console under test's neighbour.
// run-console-color-check.sh runs it under Wine on a terminal, which gives
// the process a console.
#include <cstdio>

#include <ComApi.h>

#include "platform/ConsoleColor.h"

namespace {

std::FILE* report = nullptr;
int failures = 0;

WORD Attributes(HANDLE buffer)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    return GetConsoleScreenBufferInfo(buffer, &info) ? info.wAttributes : 0xFFFF;
}

void Expect(HANDLE buffer, WORD expected, const char* what)
{
    const WORD seen = Attributes(buffer);
    if (seen == expected) return;
    std::fprintf(report, "FAIL: %s: attributes 0x%04X, expected 0x%04X\n", what, seen, expected);
    ++failures;
}

struct Scheme {
    const char* name;
    WORD attributes;
};

// Each with the foreground bits the green and red lines must replace.
const Scheme Schemes[] = {
    {"white on blue", BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY},
    {"black on bright red", BACKGROUND_RED | BACKGROUND_INTENSITY},
    {"grey on black, underlined", FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | COMMON_LVB_UNDERSCORE},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (report = std::fopen(argv[1], "w")) == nullptr) return 2;
    const HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE) {
        std::fprintf(report, "FAIL: no console screen buffer (error %lu)\n", GetLastError());
        return 1;
    }
    SetStdHandle(STD_OUTPUT_HANDLE, buffer);
    constexpr WORD Foreground = 0x0F;
    for (const Scheme& scheme : Schemes) {
        SetConsoleTextAttribute(buffer, scheme.attributes);
        const WORD background = scheme.attributes & ~Foreground;
        {
            ConsoleColors colors;
            colors.SetForeground(TextColor::BrightGreen);
            Expect(buffer, background | 0x0A, scheme.name);
            colors.Restore();
            Expect(buffer, scheme.attributes, scheme.name);
            colors.SetForeground(TextColor::BrightRed);
            Expect(buffer, background | 0x0C, scheme.name);
        }
        Expect(buffer, scheme.attributes, scheme.name);
    }
    if (failures == 0) std::fprintf(report, "PASS: ConsoleColor\n");
    std::fclose(report);
    return failures == 0 ? 0 : 1;
}

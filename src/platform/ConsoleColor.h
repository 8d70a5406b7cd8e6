#pragma once

// Text attributes, with the values of the Windows console.
inline constexpr unsigned short ColorBrightGreen = 0x0A;  // FOREGROUND_GREEN | FOREGROUND_INTENSITY
inline constexpr unsigned short ColorBrightRed = 0x0C;    // FOREGROUND_RED | FOREGROUND_INTENSITY
inline constexpr unsigned short ColorLightGrey = 0x07;    // FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE

// Flushes std::cout, then sets the attribute for later text on standard output.
// Has no effect when standard output is not a console; failures are ignored.
void SetConsoleTextColor(unsigned short attribute);

#pragma once

// Foreground colours, with the values of the Windows console's attribute bits.
enum class TextColor : unsigned short {
    BrightGreen = 0x0A,  // FOREGROUND_GREEN | FOREGROUND_INTENSITY
    BrightRed = 0x0C,    // FOREGROUND_RED | FOREGROUND_INTENSITY
};

// The colours of standard output's console as the program found them, given
// back by Restore and at the latest by the destructor, so that the user's
// scheme survives the run on every path. SetForeground changes only the colour
// of the characters: the background stays the console's own. Each change
// flushes std::cout first, so text and colour never cross. Nothing happens
// when standard output is not a console; failures are ignored.
class ConsoleColors {
public:
    ConsoleColors();
    ~ConsoleColors() { Restore(); }
    ConsoleColors(const ConsoleColors&) = delete;
    ConsoleColors& operator=(const ConsoleColors&) = delete;

    void SetForeground(TextColor color);
    // Gives later text the colours found at construction; does nothing when no
    // colour has been set since.
    void Restore();

private:
    bool console_ = false;         // standard output is a console
    bool changed_ = false;         // a colour is set that Restore must undo
    unsigned short original_ = 0;  // the attributes found, where the platform can read them
};

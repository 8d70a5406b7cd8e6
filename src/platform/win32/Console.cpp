#include "platform/Console.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include <WindowsBase.h>

#include "platform/Interruption.h"
#include "platform/shared/WideLines.h"
#include "platform/shared/WideThroughNarrow.h"

namespace {

// The C runtime's buffer of redirected output: larger than any line the
// tool writes, so that a line is never split.
constexpr std::size_t OutputBuffer = std::size_t{1} << 16;

constexpr UINT CodePage936 = 936;

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// The text on its way to the console, as UTF-16, which the console shows
// whatever its output code page: bytes would be read with that code page, and
// the tool's code page 936 texts are garbage under 437 or 65001. It waits in
// room of the object's own, so that writing a line allocates nothing.
class ConsoleText {
public:
    explicit ConsoleText(HANDLE console) : console_(console) {}

    // False when the console took less than all that had to go to it.
    bool Append(std::wstring_view text)
    {
        bool whole = true;
        while (!text.empty()) {
            if (used_ == Room) whole = WriteAllBut(IS_HIGH_SURROGATE(pending_[Room - 1]) ? 1 : 0) && whole;
            const std::size_t taken = std::min(text.size(), Room - used_);
            std::copy_n(text.data(), taken, pending_ + used_);
            used_ += taken;
            text.remove_prefix(taken);
        }
        return whole;
    }

    bool Write() { return WriteAllBut(0); }

private:
    // Writes what waits but its last kept units (the first half of a
    // surrogate pair, whose second half is still to come), which move to the
    // front. False when the console took less.
    bool WriteAllBut(std::size_t kept)
    {
        std::wstring_view rest(pending_, used_ - kept);
        while (!rest.empty()) {
            DWORD written = 0;
            if (!WriteConsoleW(console_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
                written == 0)
                break;
            rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
        }
        std::copy_n(pending_ + used_ - kept, kept, pending_);
        used_ = kept;
        return rest.empty();
    }

    // Older consoles refuse a single write much over 64 KB.
    static constexpr std::size_t Room = 16384;
    HANDLE console_;
    wchar_t pending_[Room];
    std::size_t used_ = 0;
};

// std::cout on a console: the tool's own texts, code page 936 bytes, decoded
// as they come, a piece at a time, so that they take their place among the
// wide stream's text. Only a lead byte whose second byte has not come yet
// waits.
class NarrowConsoleBuffer : public std::streambuf {
public:
    explicit NarrowConsoleBuffer(ConsoleText& text) : text_(text) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return Take(std::string_view(&byte, 1)) ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char_type* bytes, std::streamsize count) override
    {
        return Take(std::string_view(bytes, static_cast<std::size_t>(count))) ? count : 0;
    }

    int sync() override { return text_.Write() ? 0 : -1; }

private:
    bool Take(std::string_view bytes)
    {
        bool whole = true;
        if (lead_ != 0 && !bytes.empty()) {
            const char pair[2] = {lead_, bytes.front()};
            lead_ = 0;
            bytes.remove_prefix(1);
            whole = Decode(std::string_view(pair, 2));
        }
        while (!bytes.empty()) {
            // A piece of whole characters that fits the room for its text.
            std::size_t piece = 0;
            while (piece < bytes.size() && piece < PieceBytes - 1) {
                const std::size_t length = IsDBCSLeadByteEx(CodePage936, static_cast<BYTE>(bytes[piece])) ? 2 : 1;
                if (piece + length > bytes.size()) break;
                piece += length;
            }
            if (piece == 0) {
                lead_ = bytes.front();
                break;
            }
            whole = Decode(bytes.substr(0, piece)) && whole;
            bytes.remove_prefix(piece);
        }
        return whole;
    }

    // Decodes bytes that end on a whole character, no more than PieceBytes:
    // a byte gives one UTF-16 unit at most.
    bool Decode(std::string_view bytes)
    {
        wchar_t wide[PieceBytes];
        const int written = MultiByteToWideChar(CodePage936, 0, bytes.data(), static_cast<int>(bytes.size()), wide,
                                                static_cast<int>(PieceBytes));
        return written <= 0 || text_.Append(std::wstring_view(wide, static_cast<std::size_t>(written)));
    }

    static constexpr std::size_t PieceBytes = 1024;
    ConsoleText& text_;
    char lead_ = 0;  // a lead byte is never 0
};

// std::wcout on a console: its text goes as it is, so a character that code
// page 936 lacks still shows where the console's font has it.
class WideConsoleBuffer : public WideLines {
public:
    explicit WideConsoleBuffer(ConsoleText& text) : text_(text) {}

protected:
    bool Pass(std::wstring_view text) override { return text_.Append(text); }
    bool FlushDestination() override { return text_.Write(); }

private:
    ConsoleText& text_;
};

// Never freed, as every buffer here: the streams are flushed once more at
// exit, after static objects are gone.
void WriteOutputToConsole(HANDLE console)
{
    static auto* const text = new ConsoleText(console);
    static auto* const narrow = new NarrowConsoleBuffer(*text);
    static auto* const wide = new WideConsoleBuffer(*text);
    std::cout.rdbuf(narrow);
    std::wcout.rdbuf(wide);
    wide->TieTo(std::cout);
    std::cout.clear();
    std::wcout.clear();
}

// std::cerr flushes after each write and flushes std::cout before it, so on
// one console the two keep their order.
void WriteErrorsToConsole(HANDLE console)
{
    static auto* const text = new ConsoleText(console);
    static auto* const narrow = new NarrowConsoleBuffer(*text);
    std::cerr.rdbuf(narrow);
    std::cerr.clear();
}

}  // namespace

void PrepareConsole()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(output)) {
        WriteOutputToConsole(output);
    } else {
        // The C runtime leaves standard output unbuffered when it is a
        // character device, and then writes it a character or two at a time:
        // a dozen WriteFile calls for each rule reported. Every line of the
        // tool ends in a flush, so nothing waits in the buffer. The C
        // runtime's own memory; without it the stream stays as it was.
        std::setvbuf(stdout, nullptr, _IOFBF, OutputBuffer);
        WriteWideThroughNarrow();
    }
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(errors)) WriteErrorsToConsole(errors);
}

bool HasConsoleOfItsOwn()
{
    // Input from a file or a pipe means a caller that does not wait for a
    // person; a shell or a script that started the program is attached too.
    if (!IsConsole(GetStdHandle(STD_INPUT_HANDLE))) return false;
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    // A console made without a window (CREATE_NO_WINDOW, as services and
    // many launchers start a console program) has nobody to read it.
    if (GetConsoleWindow() == nullptr) return false;
    // Session 0 holds the services and the tasks that run whether a user is
    // logged on or not; no person sees a window there.
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session) || session == 0) return false;
    // A launcher that asked for the window hidden (Start-Process -WindowStyle
    // Hidden, a shortcut or script that runs it hidden). Whether the window
    // is visible cannot be asked of it: under Windows Terminal, and on Wine's
    // console on a terminal, the console window is a hidden stand-in for the
    // terminal a person is looking at.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) == 0 || startup.wShowWindow != SW_HIDE;
}

void WaitForEnter()
{
    const WaitingForUser waiting;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // What was read ahead by the C runtime is its own and never seen here;
    // what waits in the console is dropped.
    FlushConsoleInputBuffer(input);
    wchar_t units[256];
    for (;;) {
        DWORD read = 0;
        // Ctrl+C gives a read of nothing: that ends the wait as well.
        if (!ReadConsoleW(input, units, 256, &read, nullptr) || read == 0) return;
        if (std::wstring_view(units, read).find_first_of(L"\r\n") != std::wstring_view::npos) return;
    }
}

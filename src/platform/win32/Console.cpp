#include "platform/Console.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include <WindowsBase.h>

#include "platform/Interruption.h"
#include "platform/shared/WideThroughNarrow.h"

namespace {

// Larger than any line the tool writes, so that a line is never split.
constexpr std::size_t OutputBuffer = std::size_t{1} << 16;

constexpr UINT CodePage936 = 936;

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// The text on its way to the console, as UTF-16, which the console shows
// whatever its output code page: bytes would be read with that code page, and
// the tool's code page 936 texts are garbage under 437 or 65001.
class ConsoleText {
public:
    explicit ConsoleText(HANDLE console) : console_(console) {}

    void Append(std::wstring_view text)
    {
        pending_.append(text);
        if (pending_.size() >= OutputBuffer) Write();
    }

    // False when the console took less than all of it.
    bool Write()
    {
        std::wstring_view rest(pending_);
        while (!rest.empty()) {
            // Older consoles refuse a single write much over 64 KB; a piece
            // never ends between the two halves of a surrogate pair.
            std::size_t piece = std::min<std::size_t>(rest.size(), 16384);
            if (piece < rest.size() && IS_HIGH_SURROGATE(rest[piece - 1])) --piece;
            DWORD written = 0;
            if (!WriteConsoleW(console_, rest.data(), static_cast<DWORD>(piece), &written, nullptr) || written == 0)
                break;
            rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
        }
        const bool whole = rest.empty();
        pending_.clear();
        return whole;
    }

private:
    HANDLE console_;
    std::wstring pending_;
};

// Decodes code page 936 bytes that end on a whole character.
void AppendDecoded(std::string_view bytes, ConsoleText& text)
{
    if (bytes.empty()) return;
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(CodePage936, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return;
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(CodePage936, 0, bytes.data(), length, wide.data(), needed);
    wide.resize(static_cast<std::size_t>(std::max(written, 0)));
    text.Append(wide);
}

// std::cout on a console: the tool's own texts, code page 936 bytes, decoded
// as they come, so that they take their place among the wide stream's text.
// Only a lead byte whose second byte has not come yet waits.
class NarrowConsoleBuffer : public std::streambuf {
public:
    explicit NarrowConsoleBuffer(ConsoleText& text) : text_(text) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        Take(std::string_view(&byte, 1));
        return c;
    }

    std::streamsize xsputn(const char_type* bytes, std::streamsize count) override
    {
        Take(std::string_view(bytes, static_cast<std::size_t>(count)));
        return count;
    }

    int sync() override { return text_.Write() ? 0 : -1; }

private:
    void Take(std::string_view bytes)
    {
        pending_.append(bytes);
        std::size_t whole = 0;
        while (whole < pending_.size()) {
            const std::size_t length = IsDBCSLeadByteEx(CodePage936, static_cast<BYTE>(pending_[whole])) ? 2 : 1;
            if (whole + length > pending_.size()) break;
            whole += length;
        }
        AppendDecoded(std::string_view(pending_).substr(0, whole), text_);
        pending_.erase(0, whole);
    }

    ConsoleText& text_;
    std::string pending_;
};

// std::wcout on a console: its text goes as it is, so a character that code
// page 936 lacks still shows where the console's font has it.
class WideConsoleBuffer : public std::wstreambuf {
public:
    explicit WideConsoleBuffer(ConsoleText& text) : text_(text) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const wchar_t unit = traits_type::to_char_type(c);
        text_.Append(std::wstring_view(&unit, 1));
        return c;
    }

    std::streamsize xsputn(const char_type* units, std::streamsize count) override
    {
        text_.Append(std::wstring_view(units, static_cast<std::size_t>(count)));
        return count;
    }

    int sync() override { return text_.Write() ? 0 : -1; }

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

#include "platform/Console.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/linux/console/DescriptorOutput.h"
#include "platform/linux/console/TerminalText.h"
#include "platform/shared/WideThroughNarrow.h"

namespace {

// Larger than any line the tool writes, so that a line is never split.
constexpr std::size_t OutputBuffer = std::size_t{1} << 16;

// The streams' buffers as the C++ library made them, taken before main. Only
// those are replaced: a test that has put its own in their place keeps it.
std::streambuf* const libraryOutput = std::cout.rdbuf();
std::streambuf* const libraryErrors = std::cerr.rdbuf();

// Never freed, as every buffer here: the streams are flushed once more at
// exit, after static objects are gone.
void WriteToDescriptor(int descriptor, std::ostream& stream, std::streambuf* library)
{
    if (stream.rdbuf() != library) return;
    stream.flush();
    stream.rdbuf(new DescriptorOutput(descriptor, OutputBuffer));
}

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
void PrepareTerminal(int descriptor, std::ostream& stream)
{
    if (!isatty(descriptor) || dynamic_cast<CodePage936Display*>(stream.rdbuf()) != nullptr) return;
    const std::string charset = TerminalCharset();
    if (IsGbkCompatible(charset)) return;
    stream.rdbuf(new CodePage936Display(charset.c_str(), stream.rdbuf()));
}

}  // namespace

void PrepareConsole()
{
    // Not the C library's streams: a write to a slow reader that a request
    // to stop cuts short (the handlers are installed without SA_RESTART)
    // fails there, drops its bytes and leaves std::cout failed for every
    // later line.
    WriteToDescriptor(STDOUT_FILENO, std::cout, libraryOutput);
    WriteToDescriptor(STDERR_FILENO, std::cerr, libraryErrors);
    PrepareTerminal(STDOUT_FILENO, std::cout);
    PrepareTerminal(STDERR_FILENO, std::cerr);
    WriteWideThroughNarrow();
}

// A terminal stays open after the program on Linux.
bool HasConsoleOfItsOwn() { return false; }

void WaitForEnter() {}

#include "platform/ProgramArguments.h"

#include <WindowsBase.h>
#include <WindowsOwners.h>
#include <shellapi.h>

#include <new>

#include "platform/AnsiText.h"

std::vector<ProgramArgument> ProgramArguments(int, char**)
{
    // The C runtime's argv is the command line converted to the ANSI code
    // page, where a file name with other characters has already become '?'.
    // CommandLineToArgvW fails only when memory runs out. The run must not
    // go on as if it had no arguments (the interactive tool, which a script
    // would see leave with status 0), so that ends it.
    int count = 0;
    LPWSTR* const split = CommandLineToArgvW(GetCommandLineW(), &count);
    const LocalMemory block(split);
    std::vector<ProgramArgument> arguments;
    if (split == nullptr) throw std::bad_alloc();
    for (int i = 1; i < count; ++i) {
        const std::wstring text(split[i]);
        const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
        arguments.push_back({text, EncodeAnsi(units), std::filesystem::path(text)});
    }
    return arguments;
}

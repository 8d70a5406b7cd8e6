#include "platform/CommandLine.h"

#include <WindowsBase.h>
#include <shellapi.h>

#include <memory>

#include "platform/AnsiText.h"

namespace {

struct LocalFreer {
    void operator()(LPWSTR* block) const noexcept { LocalFree(block); }
};

}  // namespace

std::vector<ProgramArgument> ProgramArguments(int, char**)
{
    // The C runtime's argv is the command line converted to the ANSI code
    // page, where a file name with other characters has already become '?'.
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreer> split(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<ProgramArgument> arguments;
    if (!split) return arguments;
    for (int i = 1; i < count; ++i) {
        const std::wstring text(split.get()[i]);
        const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
        arguments.push_back({text, EncodeAnsi(units), std::filesystem::path(text)});
    }
    return arguments;
}

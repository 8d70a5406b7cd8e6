#include "platform/ProgramArguments.h"

#include "platform/AnsiText.h"

std::vector<ProgramArgument> ProgramArguments(int argc, char** argv)
{
    std::vector<ProgramArgument> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back({DecodeAnsi(argv[i]), argv[i], std::filesystem::path(argv[i])});
    return arguments;
}

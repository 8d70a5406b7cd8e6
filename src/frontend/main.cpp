#include "frontend/ProgramDriver.h"
#include "platform/ProgramArguments.h"

int main(int argc, char** argv)
{
    const std::vector<ProgramArgument> arguments = ProgramArguments(argc, argv);
    return arguments.empty() ? RunProgram() : RunCommandLine(arguments);
}

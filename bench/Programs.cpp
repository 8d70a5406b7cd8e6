/*
 * Describes child processes without starting them: each builder puts its program in front of the
 * caller's arguments and passes through InFolder, which sets the environment, folder, output paths
 * and CPU limit they share. The launch is then run by RunChild, after which OutputOf can read its
 * output.
 */
#include "Programs.h"

#include <cstdlib>

#include "StoreFiles.h"

namespace {

// An empty variable counts as unset. Text that atol cannot read gives 0, which RunChild takes as
// no limit.
long CpuLimitSeconds()
{
    const char* chosen = std::getenv("VEK_BENCH_CPU_LIMIT");
    return chosen != nullptr && *chosen != '\0' ? std::atol(chosen) : 300;
}

ChildLaunch InFolder(const std::string& folder, const std::string& name, std::vector<std::string> argv)
{
    ChildLaunch launch;
    launch.argv = std::move(argv);
    launch.setEnv = {{"VEK_FIREWALL_STORE", StorePath(folder)}, {"VEK_FIREWALL_ADMIN", "1"}};
    launch.unsetEnv = {"VEK_FIREWALL_FAULTS"};
    launch.workDir = folder;
    launch.stdoutPath = folder + "/" + name + ".out";
    launch.stderrPath = folder + "/" + name + ".err";
    launch.cpuLimitSeconds = CpuLimitSeconds();
    return launch;
}

}  // namespace

ChildLaunch ToolChild(const std::string& folder, const std::string& name, const std::string& answers)
{
    ChildLaunch launch = InFolder(folder, name, {VEK_TOOL_PATH});
    launch.stdinPath = folder + "/" + name + ".in";
    // Written while the launch is built, so each later run of the same launch reads these answers
    // again from their start.
    WriteWholeFile(launch.stdinPath, answers);
    return launch;
}

ChildLaunch ToolCommandChild(const std::string& folder, const std::string& name, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), VEK_TOOL_PATH);
    return InFolder(folder, name, std::move(arguments));
}

ChildLaunch CallsChild(const std::string& folder, const std::string& name, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), VEK_CALLS_PATH);
    return InFolder(folder, name, std::move(arguments));
}

ChildLaunch FloorChild(const std::string& folder, const std::string& name, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {SelfPath(), "--child"});
    return InFolder(folder, name, std::move(arguments));
}

std::string OutputOf(const ChildLaunch& launch) { return ReadWholeFile(launch.stdoutPath); }

// vek-bench: the address file, the grouping of entries into rules, and the add
// and delete commands against the stand-in's store. Takes the usual
// --benchmark_* options, and --summary=FILE to write the results table there
// as well as on standard output.

#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "Benchmarks.h"
#include "ChildModes.h"
#include "Summary.h"
#include "Workspace.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--child") return RunChildMode(argc, argv);

    std::string summaryPath;
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        constexpr std::string_view option = "--summary=";
        if (std::string_view(argv[index]).substr(0, option.size()) == option)
            summaryPath = argv[index] + option.size();
        else
            argv[kept++] = argv[index];
    }
    argc = kept;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterFileBenchmarks();
    RegisterCommandBenchmarks();

    int status = 0;
    try {
        KeepingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const std::string table = SummaryTable(reporter.Runs());
        std::cout << '\n' << table << std::flush;
        if (!summaryPath.empty()) std::ofstream(summaryPath, std::ios::trunc) << table;
    } catch (const std::exception& failure) {
        std::cerr << "vek-bench: " << failure.what() << std::endl;
        status = 1;
    }
    RemoveWorkspace();
    benchmark::Shutdown();
    return status;
}

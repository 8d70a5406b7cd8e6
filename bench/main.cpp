// vek-bench: the address file, the grouping of entries into rules, and the add
// and delete commands against the stand-in's store. Takes the usual
// --benchmark_* options, and:
//   --summary=FILE    write the results table there as well as on standard output
//   --raw=FILE        write every timed child run there, as CSV
//   --quick           a small plan, to check the harness in a minute or two
//   --big-rounds=N    rounds of the 1M-rule comparisons (9 unless given)
//   --wine=DIR        also the .exe under Wine, as built in DIR (the windows
//                     preset's build folder), in the prefix $WINEPREFIX

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "Benchmarks.h"
#include "ChildModes.h"
#include "Rounds.h"
#include "Summary.h"
#include "Workspace.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--child") return RunChildMode(argc, argv);

    std::string summaryPath, rawPath, wineBuild;
    bool quick = false;
    int bigRounds = 0;
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument.starts_with("--summary="))
            summaryPath = argument.substr(10);
        else if (argument.starts_with("--raw="))
            rawPath = argument.substr(6);
        else if (argument.starts_with("--wine="))
            wineBuild = argument.substr(7);
        else if (argument == "--quick")
            quick = true;
        else if (argument.starts_with("--big-rounds="))
            bigRounds = std::atoi(argv[index] + 13);
        else
            argv[kept++] = argv[index];
    }
    argc = kept;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ChoosePlan(quick, bigRounds, wineBuild);
    RegisterFileBenchmarks();
    RegisterCommandBenchmarks();
    RegisterSyncBenchmarks();
    RegisterLongListSyncBenchmark();
    RegisterGroupedSyncBenchmarks();
    RegisterWineBenchmarks();

    int status = 0;
    try {
        KeepingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const std::string table = SummaryTable(reporter.Kept());
        std::cout << '\n' << table << std::flush;
        if (!summaryPath.empty()) std::ofstream(summaryPath, std::ios::trunc) << table;
        if (!rawPath.empty()) std::ofstream(rawPath, std::ios::trunc) << ComparisonsCsv();
    } catch (const std::exception& failure) {
        std::cerr << "vek-bench: " << failure.what() << std::endl;
        status = 1;
    }
    RemoveWorkspace();
    benchmark::Shutdown();
    return status;
}

#include "Rounds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

#include "Statistics.h"

namespace {

std::map<std::string, ComparisonResult>& Results()
{
    static std::map<std::string, ComparisonResult> results;
    return results;
}

std::string Problem(const Side& side, const ChildRun& run)
{
    if (run.signal != 0) return "ended by signal " + std::to_string(run.signal) + " (past the CPU limit?)";
    const std::string errors = side.launch.stderrPath.empty() ? "" : ReadWholeFile(side.launch.stderrPath);
    if (run.exitCode != side.expectedExit) return "exit code " + std::to_string(run.exitCode) + ": " + errors;
    if (!errors.empty()) return "standard error: " + errors;
    return side.check ? side.check() : std::string();
}

// Empty when the run went as it should.
std::string RunSide(Side& side, ChildRun& run)
{
    if (side.prepare) side.prepare();
    run = RunChild(side.launch);
    const std::string problem = Problem(side, run);
    return problem.empty() ? problem : side.name + ": " + problem;
}

void RunComparison(benchmark::State& state, const ComparisonPlan& plan)
{
    ComparisonResult& result = Results()[plan.name];
    result = {};
    auto fail = [&](const std::string& why) {
        result.error = why;
        state.SkipWithError(why.c_str());
    };
    std::vector<Side> sides;
    try {
        sides = plan.makeSides();
        ChildRun run;
        for (Side& side : sides)
            if (std::string problem = plan.warmUp ? RunSide(side, run) : ""; !problem.empty()) {
                fail(problem);
                return;
            }
    } catch (const std::exception& failure) {
        fail(failure.what());
        return;
    }
    const std::shared_ptr<void> held = plan.during ? plan.during() : nullptr;
    std::size_t round = 0;
    for (auto _ : state) {
        double timed = 0;
        std::string problem;
        try {
            for (std::size_t step = 0; step < sides.size() && problem.empty(); ++step) {
                Side& side = sides[(round + step) % sides.size()];
                ChildRun run;
                problem = RunSide(side, run);
                result.runs[side.name].push_back(run);
                if (side.name == plan.timedSide) timed = run.wallSeconds;
            }
        } catch (const std::exception& failure) {
            problem = failure.what();
        }
        if (!problem.empty()) {
            fail(problem);
            break;
        }
        state.SetIterationTime(timed);
        ++round;
    }
    if (!result.error.empty()) return;
    for (const auto& [name, runs] : result.runs) {
        std::vector<double> wall;
        for (const ChildRun& run : runs) wall.push_back(run.wallSeconds * 1e3);
        state.counters[name + "_ms"] = SpreadOf(wall).median;
    }
}

}  // namespace

std::size_t ComparisonResult::Rounds() const
{
    if (runs.empty()) return 0;
    std::size_t complete = runs.begin()->second.size();
    for (const auto& [name, list] : runs) complete = std::min(complete, list.size());
    // A comparison that stopped gives no figures: its error is shown instead.
    return error.empty() ? complete : 0;
}

std::vector<double> ComparisonResult::EachRound(const std::function<double(const Round&)>& figure) const
{
    std::vector<double> values;
    for (std::size_t index = 0; index < Rounds(); ++index) values.push_back(figure(Round(runs, index)));
    return values;
}

const std::map<std::string, ComparisonResult>& Comparisons() { return Results(); }

std::string ComparisonsCsv()
{
    std::string text = "comparison,side,round,wall_s,user_s,system_s,peak_kib,minor_faults\n";
    char line[160];
    for (const auto& [comparison, result] : Results())
        for (const auto& [side, runs] : result.runs)
            for (std::size_t round = 0; round < runs.size(); ++round) {
                const ChildRun& run = runs[round];
                std::snprintf(line, sizeof line, ",%zu,%.6f,%.6f,%.6f,%ld,%ld\n", round, run.wallSeconds,
                              run.userSeconds, run.systemSeconds, run.peakKiB, run.minorFaults);
                text += comparison + "," + side + line;
            }
    return text;
}

void RegisterComparison(ComparisonPlan plan)
{
    auto shared = std::make_shared<ComparisonPlan>(std::move(plan));
    benchmark::RegisterBenchmark(shared->name.c_str(), [shared](benchmark::State& state) { RunComparison(state, *shared); })
        ->Iterations(shared->rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

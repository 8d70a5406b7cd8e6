#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Shows the usual console report and keeps every run, by "name/argument".
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    const std::map<std::string, Run>& Runs() const { return runs_; }

private:
    std::map<std::string, Run> runs_;
};

// The results as a Markdown table, each with its target and whether it is met.
std::string SummaryTable(const std::map<std::string, benchmark::BenchmarkReporter::Run>& runs);

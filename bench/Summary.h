#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Shows the usual console report and keeps every run (each repetition), by
// "name/argument".
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    using Runs = std::map<std::string, std::vector<Run>>;

    KeepingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    const Runs& Kept() const { return runs_; }

private:
    Runs runs_;
};

// The results as a Markdown table, each figure with its spread, its goal and
// whether it is met, after a note on where the files and stores were.
std::string SummaryTable(const KeepingReporter::Runs& warmRuns);

#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Processes.h"

// A comparison: a few programs, each run once per round, one after another,
// and each round starting one program later than the one before. A change in
// the machine's speed (other work on it) then falls on every side alike, and
// a figure formed within one round (a difference, a share) compares runs
// made seconds apart.

struct Side {
    std::string name;
    ChildLaunch launch;
    std::function<void()> prepare;       // before each run, outside its time; may be empty
    std::function<std::string()> check;  // after each run: why it is wrong, or empty; may be empty
    int expectedExit = 0;                // the exit code a run that went right ends with
};

// One round's runs, by side.
class Round {
public:
    Round(const std::map<std::string, std::vector<ChildRun>>& runs, std::size_t index) : runs_(runs), index_(index) {}
    const ChildRun& operator[](const std::string& side) const { return runs_.at(side).at(index_); }

private:
    const std::map<std::string, std::vector<ChildRun>>& runs_;
    std::size_t index_;
};

struct ComparisonResult {
    std::map<std::string, std::vector<ChildRun>> runs;  // by side, in round order
    std::string error;                                  // why the comparison stopped, if it did

    // The rounds every side completed.
    std::size_t Rounds() const;

    // The figure formed from each complete round.
    std::vector<double> EachRound(const std::function<double(const Round&)>& figure) const;
};

// The comparisons that ran, by benchmark name.
const std::map<std::string, ComparisonResult>& Comparisons();

// Every run of every comparison, one CSV line each, under a header line.
std::string ComparisonsCsv();

struct ComparisonPlan {
    std::string name;       // the benchmark's name, as --benchmark_filter sees it
    int rounds = 9;
    bool warmUp = false;    // one run of each side first, not kept
    std::string timedSide;  // the side whose wall time Google Benchmark reports
    std::function<std::vector<Side>()> makeSides;  // called when the benchmark runs, not when it is registered
    // Called after makeSides: what it gives is held while the rounds run (a
    // load on the machine, say); may be empty.
    std::function<std::shared_ptr<void>()> during = nullptr;
};

// A run is wrong when the program did not exit with its side's expected
// code, or wrote anything on
// standard error (the stand-in reports leaks there), or its check says so.
void RegisterComparison(ComparisonPlan plan);

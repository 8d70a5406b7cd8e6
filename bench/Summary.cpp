#include "Summary.h"

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>

#include "Benchmarks.h"
#include "Rounds.h"
#include "Statistics.h"
#include "Workspace.h"
#include "addresses/IpFile.h"

using Run = benchmark::BenchmarkReporter::Run;

void KeepingReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            runs_[run.run_name.function_name + "/" + run.run_name.args].push_back(run);
    ConsoleReporter::ReportRuns(runs);
}

namespace {

// printf's formatting into a string of whatever length it takes (the notes
// run to several hundred characters).
std::string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string Met(bool met) { return met ? "yes" : "no"; }

// "2.91x [2.70, 3.12], n=21"
std::string Times(const Spread& spread)
{
    return Format("%.2fx [%.2f, %.2f], n=%zu", spread.median, spread.low, spread.high, spread.count);
}

// "+7.6% [6.1, 8.9], n=9"
std::string Percent(const Spread& spread)
{
    return Format("%+.1f%% [%.1f, %.1f], n=%zu", spread.median * 100, spread.low * 100, spread.high * 100,
                  spread.count);
}

class Table {
public:
    Table()
    {
        text_ = "| Benchmark | Size | Measured | Reference | Ratio [quartiles], rounds | Goal | Met |\n"
                "|---|---|---|---|---|---|---|\n";
    }

    void Row(const std::string& benchmark, const std::string& size, const std::string& measured,
             const std::string& reference, const std::string& ratio, const std::string& goal, const std::string& met)
    {
        text_ += "| " + benchmark + " | " + size + " | " + measured + " | " + reference + " | " + ratio + " | " +
                 goal + " | " + met + " |\n";
    }

    // The comparison of that name with its figures, or null: absent when it
    // was filtered out, and a row saying why when it failed.
    const ComparisonResult* Find(const std::string& name, const std::string& benchmark, const std::string& size)
    {
        const auto& all = Comparisons();
        const auto found = all.find(name);
        if (found == all.end()) return nullptr;
        if (!found->second.error.empty() || found->second.Rounds() == 0) {
            Row(benchmark, size, "error: " + found->second.error, "", "", "", "no");
            return nullptr;
        }
        return &found->second;
    }

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

using Figure = std::function<double(const Round&)>;

Spread Over(const ComparisonResult& result, const Figure& figure) { return SpreadOf(result.EachRound(figure)); }

double Wall(const Round& round, const char* side) { return round[side].wallSeconds; }

void FileRows(Table& table)
{
    for (long lines : Plan().fileLines) {
        const std::string name = "file/cold/" + std::to_string(lines);
        if (Comparisons().count(name) == 0) continue;
        const double bytes = static_cast<double>(AddressFileOf(static_cast<std::size_t>(lines)).bytes);
        const std::string size = Format("%s lines, %.1f MB", CountText(lines).c_str(), bytes / 1e6);
        const ComparisonResult* result = table.Find(name, "ip.txt, cold run", size);
        if (result == nullptr) continue;

        auto wcDelta = [](const Round& r) { return Wall(r, "wc-file") - Wall(r, "wc-one"); };
        const Spread wc = Over(*result, wcDelta);
        const std::string wcText =
            Format("wc -l: %+.2f ms [%.2f, %.2f] over a one-line file", wc.median * 1e3, wc.low * 1e3, wc.high * 1e3);
        // When wc's own difference is not clear of the jitter of starting a
        // process, a ratio to it says nothing about the tool.
        auto met = [resolved = wc.low > 0](bool met) { return resolved ? Met(met) : std::string("unresolved"); };

        const Spread count = Over(*result, [](const Round& r) { return Wall(r, "count-file") - Wall(r, "count-one"); });
        const Spread countRatio = Over(*result, [&](const Round& r) {
            return (Wall(r, "count-file") - Wall(r, "count-one")) / wcDelta(r);
        });
        // The banner reads a file of up to KeptUpTo bytes whole and keeps it
        // for the add: then the start-up count is the read, and its aim the
        // read's. A larger file is counted only.
        const bool read = bytes <= static_cast<double>(KeptUpTo);
        table.Row(read ? "Start-up count (the banner's read, kept for the add), cold run" : "Start-up count, cold run",
                  size, Format("%+.2f ms over a one-line ip.txt", count.median * 1e3), wcText, Times(countRatio),
                  read ? "<= 3x wc" : "<= 1.5x wc", met(countRatio.median <= (read ? 3 : 1.5)));

        // What the user waits for: the whole process, from its start through
        // the count, the banner and the read to the first question (and its
        // end just after), against wc -l on the same file as a whole process.
        // The aims are for large files, where the tool's fixed start-up (a
        // few milliseconds, its store opened) is a small part.
        const bool large = lines >= 1'000'000;
        const Spread whole = Over(*result, [](const Round& r) { return Wall(r, "read-file"); });
        const Spread wcWhole = Over(*result, [](const Round& r) { return Wall(r, "wc-file"); });
        const Spread wholeRatio = Over(*result, [](const Round& r) { return Wall(r, "read-file") / Wall(r, "wc-file"); });
        table.Row("Start to first question, whole process", size,
                  Format("tool %.2f ms [%.2f, %.2f] (count and read)", whole.median * 1e3, whole.low * 1e3,
                         whole.high * 1e3),
                  Format("wc -l %.2f ms [%.2f, %.2f]", wcWhole.median * 1e3, wcWhole.low * 1e3, wcWhole.high * 1e3),
                  Times(wholeRatio), large ? "<= 3x wc" : "(from 1M lines)", large ? Met(wholeRatio.median <= 3) : "");

        if (result->runs.count("floor-file") != 0) {
            const bool largest = lines >= 10'000'000;
            const Spread floor = Over(*result, [](const Round& r) { return Wall(r, "floor-file"); });
            const Spread floorRatio =
                Over(*result, [](const Round& r) { return Wall(r, "read-file") / Wall(r, "floor-file"); });
            table.Row("Start to first question, against the parallel read floor", size,
                      Format("tool %.2f ms [%.2f, %.2f] (count and read)", whole.median * 1e3, whole.low * 1e3,
                             whole.high * 1e3),
                      Format("floor %.2f ms [%.2f, %.2f] (a parallel pread into one buffer)", floor.median * 1e3,
                             floor.low * 1e3, floor.high * 1e3),
                      Times(floorRatio), largest ? "<= 1.5x floor" : "(at 10M lines)",
                      largest ? Met(floorRatio.median <= 1.5) : "");
        }

        const Spread readAlone = Over(*result, [](const Round& r) { return Wall(r, "read-file") - Wall(r, "count-file"); });
        const Spread cpu = Over(*result, [](const Round& r) {
            return r["read-file"].cpuSeconds() - r["count-file"].cpuSeconds();
        });
        const Spread faults = Over(*result, [](const Round& r) {
            return static_cast<double>(r["read-file"].minorFaults - r["count-file"].minorFaults);
        });
        const Spread readRatio = Over(*result, [&](const Round& r) {
            return (Wall(r, "read-file") - Wall(r, "count-file")) / wcDelta(r);
        });
        table.Row("Read alone, cold run", size,
                  Format("%+.2f ms over the count-only run (CPU %+.2f ms; %+.0f page faults)", readAlone.median * 1e3,
                         cpu.median * 1e3, faults.median),
                  wcText, Times(readRatio), large ? "<= 3x wc" : "(from 1M lines)",
                  large ? met(readRatio.median <= 3) : "");

        const Spread readPeak = Over(*result, [](const Round& r) {
            return static_cast<double>(r["read-file"].peakKiB - r["count-one"].peakKiB) * 1024;
        });
        const Spread countPeak = Over(*result, [](const Round& r) {
            return static_cast<double>(r["count-file"].peakKiB - r["count-one"].peakKiB) * 1024;
        });
        const Spread peakRatio = Over(*result, [&](const Round& r) {
            return static_cast<double>(r["read-file"].peakKiB - r["count-one"].peakKiB) * 1024 / bytes;
        });
        table.Row("Read, cold run: peak memory", size,
                  Format("%+.1f MB over a one-line run (count only: %+.1f MB)", readPeak.median / 1e6,
                         countPeak.median / 1e6),
                  Format("file %.1f MB", bytes / 1e6), Times(peakRatio), large ? "<= 1.3x file" : "(from 1M lines)",
                  large ? Met(peakRatio.median <= 1.3) : "");
    }
}

// The read under load: every processor has a busy thread of vek-bench's.
void LoadedRow(Table& table)
{
    const long lines = Plan().loadedLines;
    const std::string name = "file/loaded/" + std::to_string(lines);
    if (Comparisons().count(name) == 0) return;
    const double bytes = static_cast<double>(AddressFileOf(static_cast<std::size_t>(lines)).bytes);
    const std::string size = Format("%s lines, %.1f MB", CountText(lines).c_str(), bytes / 1e6);
    const ComparisonResult* result = table.Find(name, "Start to first question, under load", size);
    if (result == nullptr) return;
    const Spread whole = Over(*result, [](const Round& r) { return Wall(r, "read-file"); });
    const Spread floor = Over(*result, [](const Round& r) { return Wall(r, "floor-file"); });
    const Spread wc = Over(*result, [](const Round& r) { return Wall(r, "wc-file"); });
    const Spread ratio = Over(*result, [](const Round& r) { return Wall(r, "read-file") / Wall(r, "floor-file"); });
    const Spread wcRatio = Over(*result, [](const Round& r) { return Wall(r, "read-file") / Wall(r, "wc-file"); });
    table.Row("Start to first question, under load (a busy thread a processor)", size,
              Format("tool %.2f ms [%.2f, %.2f]; %.2fx wc -l (%.2f ms)", whole.median * 1e3, whole.low * 1e3,
                     whole.high * 1e3, wcRatio.median, wc.median * 1e3),
              Format("floor %.2f ms [%.2f, %.2f]", floor.median * 1e3, floor.low * 1e3, floor.high * 1e3),
              Times(ratio), "<= 1.5x floor", Met(ratio.median <= 1.5));
}

// The same list saved as UTF-16 against UTF-8.
void Utf16Rows(Table& table)
{
    for (const long lines : Plan().utf16Lines) {
        const std::string name = "file/utf16/" + std::to_string(lines);
        if (Comparisons().count(name) == 0) continue;
        const double bytes = static_cast<double>(AddressFileOf(static_cast<std::size_t>(lines)).bytes);
        const std::string size = Format("%s lines, %.1f MB as UTF-8", CountText(lines).c_str(), bytes / 1e6);
        const ComparisonResult* result = table.Find(name, "Start to first question, UTF-16 list", size);
        if (result == nullptr) continue;
        const Spread utf16 = Over(*result, [](const Round& r) { return Wall(r, "utf16-read"); });
        const Spread utf8 = Over(*result, [](const Round& r) { return Wall(r, "utf8-read"); });
        const Spread ratio = Over(*result, [](const Round& r) { return Wall(r, "utf16-read") / Wall(r, "utf8-read"); });
        const Spread peak = Over(*result, [](const Round& r) { return r["utf16-read"].peakKiB / 1024.0; });
        table.Row("Start to first question, UTF-16 list", size,
                  Format("UTF-16 %.2f ms [%.2f, %.2f], peak %.0f MB", utf16.median * 1e3, utf16.low * 1e3,
                         utf16.high * 1e3, peak.median * 1.048576),
                  Format("the same list in UTF-8 %.2f ms [%.2f, %.2f]", utf8.median * 1e3, utf8.low * 1e3,
                         utf8.high * 1e3),
                  Times(ratio), "<= 3x UTF-8", Met(ratio.median <= 3));
    }
}

// What each long line is, as its row names it.
std::string LongLineWhat(LongLine kind)
{
    switch (kind) {
    case LongLine::Digits: return "digits";
    case LongLine::Utf16: return "digits, saved as UTF-16";
    case LongLine::Chinese: return "Chinese characters, with --json";
    case LongLine::Addresses: return "valid addresses joined by commas";
    }
    return "";
}

// An add over one long line, which the firewall refuses, on Linux or by the
// .exe under Wine, beside the same program leaving at once over a one-line
// file.
void LongLineRows(Table& table, const std::string& program)
{
    const bool wine = program == "wine";
    const std::string benchmark = wine ? "add command, one long line, .exe under Wine: peak memory"
                                       : "add command, one long line: peak memory";
    const std::string baseSide = wine ? "one" : "count-one";
    for (const LongLine kind : LongLines) {
        const std::string name = LongLineBenchmark(program, kind);
        if (Comparisons().count(name) == 0) continue;
        const double bytes = static_cast<double>(LongLineBytes(kind));
        const std::string size = Format("one line of %.0f MB: ", bytes / 1e6) + LongLineWhat(kind);
        const ComparisonResult* result = table.Find(name, benchmark, size);
        if (result == nullptr) continue;
        const Spread wall = Over(*result, [](const Round& r) { return Wall(r, "long-add"); });
        const Spread peak = Over(*result, [](const Round& r) { return r["long-add"].peakKiB * 1024.0; });
        const Spread base = Over(*result, [&baseSide](const Round& r) { return r[baseSide].peakKiB * 1024.0; });
        const Spread ratio = Over(*result, [bytes, &baseSide](const Round& r) {
            return (r["long-add"].peakKiB - r[baseSide].peakKiB) * 1024.0 / bytes;
        });
        table.Row(benchmark, size,
                  Format("peak %.0f MB (%.2fx the file, %s own included); %.0f ms", peak.median / 1e6,
                         peak.median / bytes, wine ? "Wine's" : "the process's", wall.median * 1e3),
                  Format("file %.0f MB; a one-line run's peak %.1f MB", bytes / 1e6, base.median / 1e6), Times(ratio),
                  "<= 3x file", Met(ratio.median <= 3));
    }
}

std::vector<double> Each(const KeepingReporter::Runs& runs, const std::string& name,
                         const std::function<double(const Run&)>& figure)
{
    std::vector<double> values;
    if (auto found = runs.find(name); found != runs.end())
        for (const Run& run : found->second) values.push_back(figure(run));
    return values;
}

double SecondsPerIteration(const Run& run) { return run.real_accumulated_time / static_cast<double>(run.iterations); }

void WarmRows(Table& table, const KeepingReporter::Runs& runs)
{
    for (long lines : Plan().fileLines) {
        const std::string key = Format("/%ld", lines);
        if (runs.count("file/warm-count" + key) == 0 && runs.count("file/warm-read" + key) == 0) continue;
        const double bytes = static_cast<double>(AddressFileOf(static_cast<std::size_t>(lines)).bytes);
        auto speed = [&](const Run& run) { return bytes / SecondsPerIteration(run) / 1e6; };
        const Spread count = SpreadOf(Each(runs, "file/warm-count" + key, speed));
        const Spread read = SpreadOf(Each(runs, "file/warm-read" + key, speed));
        table.Row("ip.txt, warm in-process loop (not a user's cost)",
                  Format("%s lines, %.1f MB", CountText(lines).c_str(), bytes / 1e6),
                  Format("CountIpFileLines %.0f MB/s, ReadIpFile %.0f MB/s", count.median, read.median),
                  Format("median of %zu repetitions", std::max(count.count, read.count)), "", "", "");
    }
}

void GroupRows(Table& table, const KeepingReporter::Runs& runs)
{
    const BenchPlan& plan = Plan();
    const double entries = static_cast<double>(plan.groupedEntries);
    auto perEntry = [entries](const Run& run) { return SecondsPerIteration(run) * 1e9 / entries; };
    const std::string first = Format("/%ld", plan.groupSizes.front());
    const Spread text1 = SpreadOf(Each(runs, "group/text" + first, perEntry));
    for (long perRule : plan.groupSizes) {
        const Spread text = SpreadOf(Each(runs, "group/text" + Format("/%ld", perRule), perEntry));
        if (text.count == 0 || text1.count == 0) continue;
        // The first size is the reference itself.
        const bool reference = perRule == plan.groupSizes.front();
        const Spread ratio = RatioOf(text, text1);
        table.Row("Grouping into automation strings, " + CountText(perRule) + " per rule, warm loop",
                  CountText(plan.groupedEntries) + " entries", Format("%.1f ns/entry", text.median),
                  Format("1 per rule: %.1f", text1.median), reference ? "reference" : Times(ratio),
                  "<= 1.5x of 1 per rule", reference ? "" : Met(ratio.median <= 1.5));
    }
}

struct PerRule {
    Spread wall, cpu;
};

PerRule PerRuleOf(const ComparisonResult& result, const char* side, double rules)
{
    return {Over(result, [&](const Round& r) { return r[side].wallSeconds / rules * 1e6; }),
            Over(result, [&](const Round& r) { return r[side].cpuSeconds() / rules * 1e6; })};
}

// The tool's CPU beyond the calls' alone, relative to the calls', in each round.
Spread ToolShare(const ComparisonResult& result)
{
    return Over(result, [](const Round& r) {
        return (r["tool"].cpuSeconds() - r["calls"].cpuSeconds()) / r["calls"].cpuSeconds();
    });
}

void CommandRows(Table& table, const std::string& command)
{
    const std::vector<long>& counts = Plan().ruleCounts;
    std::map<long, const ComparisonResult*> found;
    for (long rules : counts) {
        const std::string size = CountText(rules) + " rules";
        const ComparisonResult* result = table.Find(command + "/" + std::to_string(rules), command + " command", size);
        if (result == nullptr) continue;
        found[rules] = result;
        const double n = static_cast<double>(rules);
        const PerRule tool = PerRuleOf(*result, "tool", n), calls = PerRuleOf(*result, "calls", n),
                      sqlite = PerRuleOf(*result, "sqlite", n);
        const Spread share = ToolShare(*result);
        table.Row(command + " command", size,
                  Format("tool %.1f us/rule (CPU %.1f)", tool.wall.median, tool.cpu.median),
                  Format("calls alone %.1f (CPU %.1f); SQLite alone %.1f (CPU %.1f)", calls.wall.median,
                         calls.cpu.median, sqlite.wall.median, sqlite.cpu.median),
                  "tool's own CPU " + Percent(share) + " of the calls'", "< 10%", Met(share.median < 0.10));
    }
    // Growth is measured from 10k rules on, where a process's start-up is a
    // small part of the run.
    std::vector<long> measured;
    for (long rules : counts)
        if (found.count(rules) != 0) measured.push_back(rules);
    std::vector<long> fromTenThousand;
    for (long rules : measured)
        if (rules >= 10'000) fromTenThousand.push_back(rules);
    if (fromTenThousand.size() >= 2) measured = fromTenThousand;
    if (measured.size() < 2) return;
    const long from = measured.front(), to = measured.back();
    auto growth = [&](const char* side) {
        return RatioOf(PerRuleOf(*found[to], side, static_cast<double>(to)).wall,
                       PerRuleOf(*found[from], side, static_cast<double>(from)).wall);
    };
    const Spread tool = growth("tool"), calls = growth("calls"), sqlite = growth("sqlite");
    table.Row(command + " per rule, " + CountText(from) + " to " + CountText(to), "",
              Format("tool %.1f to %.1f us/rule; tool's growth over SQLite's %.2fx",
                     PerRuleOf(*found[from], "tool", static_cast<double>(from)).wall.median,
                     PerRuleOf(*found[to], "tool", static_cast<double>(to)).wall.median, tool.median / sqlite.median),
              "calls alone " + Times(calls) + "; SQLite alone " + Times(sqlite), Times(tool), "<= 1.5x",
              Met(tool.median <= 1.5));
}

// A delete of the tool's rules among many more of other programs'.
void ForeignDeleteRow(Table& table)
{
    const BenchPlan& plan = Plan();
    const std::string size =
        CountText(plan.foreignOwnRules) + " own rules among " + CountText(plan.foreignRules) + " others";
    const ComparisonResult* result =
        table.Find("delete-foreign/" + std::to_string(plan.foreignRules), "delete command", size);
    if (result == nullptr) return;
    auto seconds = [&](const char* side, bool cpu) {
        return Over(*result, [=](const Round& r) { return cpu ? r[side].cpuSeconds() : r[side].wallSeconds; }).median;
    };
    const Spread overFloor = Over(*result, [](const Round& r) { return r["tool"].wallSeconds / r["sqlite"].wallSeconds; });
    const Spread perForeign = Over(*result, [&](const Round& r) {
        return (r["tool"].wallSeconds - r["sqlite"].wallSeconds) / static_cast<double>(plan.foreignRules) * 1e6;
    });
    const Spread share = ToolShare(*result);
    table.Row("delete command", size,
              Format("tool %.0f ms (CPU %.0f); %s SQLite's; %+.2f us over SQLite's per other rule", seconds("tool", false) * 1e3,
                     seconds("tool", true) * 1e3, Times(overFloor).c_str(), perForeign.median),
              Format("calls alone %.0f ms (CPU %.0f); SQLite alone %.0f ms (CPU %.0f)", seconds("calls", false) * 1e3,
                     seconds("calls", true) * 1e3, seconds("sqlite", false) * 1e3, seconds("sqlite", true) * 1e3),
              "tool's own CPU " + Percent(share) + " of the calls'", "< 10%", Met(share.median < 0.10));
}

// Start-up to the menu with a large store, against an empty store.
void StartupRow(Table& table)
{
    const BenchPlan& plan = Plan();
    const std::string size = CountText(plan.startupRules) + " rules";
    const ComparisonResult* result =
        table.Find("startup/" + std::to_string(plan.startupRules), "Start-up to the menu", size);
    if (result == nullptr) return;
    const Spread full = Over(*result, [](const Round& r) { return Wall(r, "full"); });
    const Spread empty = Over(*result, [](const Round& r) { return Wall(r, "empty"); });
    const Spread ratio = Over(*result, [](const Round& r) { return Wall(r, "full") / Wall(r, "empty"); });
    table.Row("Start-up to the menu, then leave", size,
              Format("%.2f ms [%.2f, %.2f] with that store", full.median * 1e3, full.low * 1e3, full.high * 1e3),
              Format("%.2f ms [%.2f, %.2f] with an empty store", empty.median * 1e3, empty.low * 1e3,
                     empty.high * 1e3),
              Times(ratio), "<= 1.2x empty", Met(ratio.median <= 1.2));
}

void WideRow(Table& table)
{
    const BenchPlan& plan = Plan();
    const long rules = (plan.wideEntries + plan.widePerRule - 1) / plan.widePerRule;
    const std::string size = CountText(plan.wideEntries) + " lines, " + CountText(rules) + " rules";
    const std::string benchmark = "add command, " + CountText(plan.widePerRule) + " addresses per rule";
    const ComparisonResult* result = table.Find("add-per-rule/" + std::to_string(plan.widePerRule), benchmark, size);
    if (result == nullptr) return;
    auto seconds = [&](const char* side, bool cpu) {
        return Over(*result, [=](const Round& r) { return cpu ? r[side].cpuSeconds() : r[side].wallSeconds; }).median;
    };
    const Spread share = ToolShare(*result);
    const Spread callsOverSqlite = Over(*result, [](const Round& r) {
        return r["calls"].cpuSeconds() / r["sqlite"].cpuSeconds();
    });
    table.Row(benchmark, size, Format("tool %.2f s (CPU %.2f)", seconds("tool", false), seconds("tool", true)),
              Format("calls alone %.2f s (CPU %.2f); SQLite alone %.2f s (CPU %.2f); calls' CPU over SQLite's %s",
                     seconds("calls", false), seconds("calls", true), seconds("sqlite", false),
                     seconds("sqlite", true), Times(callsOverSqlite).c_str()),
              "tool's own CPU " + Percent(share) + " of the calls'", "< 10%", Met(share.median < 0.10));
}

// The preflight on a scratch rule as a share of the add command's wall time:
// the preflight's calls alone, less the same process with nothing to check,
// over the tool's whole add, round by round.
void PreflightRows(Table& table)
{
    const BenchPlan& plan = Plan();
    for (const auto& [entries, perRule] : {std::pair<long, long>{plan.preflightEntries, 1},
                                           std::pair<long, long>{plan.wideEntries, plan.widePerRule}}) {
        const long rules = (entries + perRule - 1) / perRule;
        const std::string size = CountText(entries) + " lines, " + CountText(rules) + " rules";
        const std::string benchmark = "Preflight, " + CountText(perRule) + " a rule";
        const ComparisonResult* result = table.Find("preflight/" + std::to_string(perRule), benchmark, size);
        if (result == nullptr) continue;
        const Spread tool = Over(*result, [](const Round& r) { return Wall(r, "tool"); });
        const Spread check = Over(*result, [](const Round& r) { return Wall(r, "preflight") - Wall(r, "open"); });
        const Spread share = Over(*result, [](const Round& r) {
            return (Wall(r, "preflight") - Wall(r, "open")) / Wall(r, "tool");
        });
        const double aim = perRule == 1 ? 0.05 : 0.25;
        table.Row(benchmark, size, Format("add command %.1f ms [%.1f, %.1f]", tool.median * 1e3, tool.low * 1e3, tool.high * 1e3),
                  Format("preflight's calls %.1f ms [%.1f, %.1f] (alone, less start-up)", check.median * 1e3,
                         check.low * 1e3, check.high * 1e3),
                  Percent(share) + " of the add", perRule == 1 ? "< 5%" : "< 25%", Met(share.median < aim));
    }
}

// The median peak resident set of a side, in MB.
double PeakMegabytes(const ComparisonResult& result, const char* side)
{
    return Over(result, [side](const Round& r) { return static_cast<double>(r[side].peakKiB) / 1024; }).median;
}

// The sync and list commands against the delete walk over the same store.
void SyncRows(Table& table)
{
    for (long rules : Plan().syncRuleCounts) {
        const std::string size = CountText(rules) + " rules";
        const ComparisonResult* result = table.Find("sync/" + std::to_string(rules), "sync command", size);
        if (result == nullptr) continue;
        const double n = static_cast<double>(rules);
        const Spread walk = Over(*result, [n](const Round& r) { return r["delete"].wallSeconds / n * 1e6; });
        const struct {
            const char* side;
            const char* benchmark;
            const char* goal;
            double most;
        } rows[] = {{"sync-unchanged", "sync command, nothing to change", "<= 1.5x of the delete walk", 1.5},
                    {"sync-1pct", "sync command, 1% of the addresses changed", "", 0},
                    {"list", "list command", "", 0}};
        for (const auto& row : rows) {
            const char* side = row.side;
            const Spread time = Over(*result, [n, side](const Round& r) { return r[side].wallSeconds / n * 1e6; });
            const Spread ratio = Over(*result, [side](const Round& r) {
                return r[side].wallSeconds / r["delete"].wallSeconds;
            });
            const double cpu = Over(*result, [n, side](const Round& r) { return r[side].cpuSeconds() / n * 1e6; }).median;
            table.Row(row.benchmark, size,
                      Format("%.1f us/rule (CPU %.1f), peak %.0f MB", time.median, cpu, PeakMegabytes(*result, side)),
                      Format("delete walk over the same store %.1f us/rule, peak %.0f MB", walk.median,
                             PeakMegabytes(*result, "delete")),
                      Times(ratio), row.goal, row.most > 0 ? Met(ratio.median <= row.most) : "");
        }
    }
}

// "12.3 ms [11.0, 14.2]" of a side's wall time.
std::string Milliseconds(const ComparisonResult& result, const char* side)
{
    const Spread wall = Over(result, [side](const Round& r) { return Wall(r, side); });
    return Format("%.1f ms [%.1f, %.1f]", wall.median * 1e3, wall.low * 1e3, wall.high * 1e3);
}

// sync and list at 1, 1,000 and 10,000 addresses a rule: each against the
// delete walk over the same store, sync's peak against the file and the
// rules' texts, and at 1 a rule both against the SQLite read floor.
void GroupedSyncRows(Table& table)
{
    const BenchPlan& plan = Plan();
    for (long entries : plan.groupedSyncEntries)
        for (long perRule : plan.groupedSyncPerRule) {
            const std::string name = "sync-grouped/" + std::to_string(entries) + "/" + std::to_string(perRule);
            // The rules the tool's sync made (a line that repeats another
            // makes none of its own), once the comparison has run.
            const auto made = GroupedSyncStores().find(name);
            if (made == GroupedSyncStores().end() && Comparisons().count(name) == 0) continue;
            const GroupedSyncStore store = made != GroupedSyncStores().end() ? made->second : GroupedSyncStore{};
            const long rules = made != GroupedSyncStores().end() ? store.rules : (entries + perRule - 1) / perRule;
            const std::string size = CountText(entries) + " lines, " + CountText(perRule) + " a rule (" +
                                     CountText(rules) + " rules)";
            const ComparisonResult* result = table.Find(name, "sync command, nothing to change", size);
            if (result == nullptr) continue;
            // The aims are for 1 and 1,000 a rule; 10,000 a rule is shown.
            const bool aimed = perRule <= 1'000;
            const std::string walk =
                "delete walk over the same store " + Milliseconds(*result, "delete") +
                Format(", peak %.0f MB", PeakMegabytes(*result, "delete"));
            const struct {
                const char* side;
                const char* benchmark;
                double most;
            } rows[] = {{"sync-unchanged", "sync command, nothing to change", 1.5}, {"list", "list command", 1.2}};
            for (const auto& row : rows) {
                const char* side = row.side;
                const Spread ratio = Over(*result, [side](const Round& r) { return Wall(r, side) / Wall(r, "delete"); });
                const double cpu = Over(*result, [side](const Round& r) { return r[side].cpuSeconds(); }).median;
                table.Row(row.benchmark, size,
                          Milliseconds(*result, side) +
                              Format(" (CPU %.0f ms), peak %.0f MB", cpu * 1e3, PeakMegabytes(*result, side)),
                          walk, Times(ratio) + " of the walk",
                          aimed ? Format("<= %.1fx of the delete walk", row.most) : "",
                          aimed ? Met(ratio.median <= row.most) : "");
            }
            // The aim is judged on what the sync holds beyond any sync's own:
            // its peak less that of the same sync over one line and its one
            // rule. Less the idle run's (no store) is shown beside it.
            const double held = store.fileBytes + store.texts.all;
            const Spread peak = Over(*result, [held](const Round& r) {
                return static_cast<double>(r["sync-unchanged"].peakKiB - r["sync-one"].peakKiB) * 1024 / held;
            });
            const Spread overIdle = Over(*result, [held](const Round& r) {
                return static_cast<double>(r["sync-unchanged"].peakKiB - r["idle"].peakKiB) * 1024 / held;
            });
            table.Row("sync command, nothing to change: peak memory", size,
                      Format("peak %.1f MB less a one-line sync's %.1f MB (the idle run's %.1f MB: %.2fx)",
                             PeakMegabytes(*result, "sync-unchanged"), PeakMegabytes(*result, "sync-one"),
                             PeakMegabytes(*result, "idle"), overIdle.median),
                      Format("ip.txt %.1f MB + the rules' stored texts %.1f MB (their addresses %.1f MB)",
                             store.fileBytes / 1e6, store.texts.all / 1e6, store.texts.addresses / 1e6),
                      Times(peak) + " of the two", aimed ? "<= 3x file + texts" : "",
                      aimed ? Met(peak.median <= 3) : "");
            if (perRule != 1) continue;
            // The floor's aim is at 100k rules; the other sizes are shown.
            const bool floorAimed = entries == 100'000;
            for (const auto& [side, benchmark] : {std::pair{"sync-unchanged", "sync command, nothing to change"},
                                                  std::pair{"list", "list command"}}) {
                const Spread ratio =
                    Over(*result, [side](const Round& r) { return Wall(r, side) / Wall(r, "sqlite-floor"); });
                table.Row(std::string(benchmark) + ", against the SQLite read floor", size,
                          Milliseconds(*result, side),
                          "floor " + Milliseconds(*result, "sqlite-floor") + " (every rule's columns, one SELECT)",
                          Times(ratio) + " of the floor", floorAimed ? "<= 3x floor" : "(at 100k rules)",
                          floorAimed ? Met(ratio.median <= 3) : "");
            }
        }
}

// A sync of a 100,000-entry list at 1,000 a rule: ten lines changed against
// nothing changed and against a first sync. Rules written and calls made
// come from the last round (they are the same in every round).
void LongListSyncRows(Table& table)
{
    const std::string size = "100k lines, 100 rules";
    const ComparisonResult* result = table.Find("sync-list/100000", "sync of a long list, 10 lines changed", size);
    if (result == nullptr) return;
    const std::map<std::string, LongListFigures>& figures = LongListSyncFigures();
    const auto figure = [&](const char* side) {
        const auto found = figures.find(side);
        return found == figures.end() ? LongListFigures{} : found->second;
    };
    const LongListFigures changed = figure("sync-10-lines"), unchanged = figure("sync-unchanged"),
                          first = figure("sync-first");
    const auto wall = [&](const char* side) {
        return Over(*result, [side](const Round& r) { return r[side].wallSeconds; }).median * 1e3;
    };
    // Ten lines replaced, in ten full rules: each loses one entry and gains
    // one (the room it frees is the lowest), so the bound is 10 rules.
    const long bound = 10;
    const long extraCalls = changed.calls - unchanged.calls;
    table.Row("sync of a long list, 10 lines changed", size,
              Format("%ld rules written, %ld calls, %.0f ms", changed.rulesWritten, changed.calls,
                     wall("sync-10-lines")),
              Format("unchanged: %ld rules, %ld calls, %.0f ms; first sync: %ld rules, %ld calls, %.0f ms",
                     unchanged.rulesWritten, unchanged.calls, wall("sync-unchanged"), first.rulesWritten, first.calls,
                     wall("sync-first")),
              Format("%ld calls over the unchanged sync's (%.1f a rule written)", extraCalls,
                     changed.rulesWritten == 0 ? 0.0 : static_cast<double>(extraCalls) / changed.rulesWritten),
              "<= 10 rules; <= 2 calls a rule written",
              Met(changed.rulesWritten <= bound && extraCalls <= 2 * changed.rulesWritten));
}

// The tool's wall time beyond the calls' alone, relative to the calls', in each round.
Spread WallShare(const ComparisonResult& result)
{
    return Over(result, [](const Round& r) {
        return (r["tool"].wallSeconds - r["calls"].wallSeconds) / r["calls"].wallSeconds;
    });
}

void WineRows(Table& table)
{
    const BenchPlan& plan = Plan();
    if (plan.wineBuild.empty()) return;
    for (const char* command : {"add", "delete"})
        for (long rules : plan.wineRuleCounts) {
            const std::string benchmark = std::string(command) + " command, .exe under Wine";
            const std::string size = CountText(rules) + " rules";
            const ComparisonResult* result =
                table.Find(std::string("wine/") + command + "/" + std::to_string(rules), benchmark, size);
            if (result == nullptr) continue;
            const double n = static_cast<double>(rules);
            const Spread tool = PerRuleOf(*result, "tool", n).wall, calls = PerRuleOf(*result, "calls", n).wall;
            const Spread own = Over(*result, [n](const Round& r) {
                return (r["tool"].wallSeconds - r["calls"].wallSeconds) / n * 1e6;
            });
            const Spread share = WallShare(*result);
            table.Row(benchmark, size,
                      Format("tool %.0f us/rule [%.0f, %.0f]; tool's own %+.1f us/rule [%.1f, %.1f]", tool.median,
                             tool.low, tool.high, own.median, own.low, own.high),
                      Format("calls alone through the same stand-in %.0f us/rule [%.0f, %.0f]", calls.median,
                             calls.low, calls.high),
                      "tool's own wall time " + Percent(share) + " of the calls'", "< 10%", Met(share.median < 0.10));
        }
}

// Two adds of the .exe at once in one prefix, against the same two one after
// the other (they take turns at the change lock either way), and beside one
// alone.
void WineTwoRow(Table& table)
{
    const BenchPlan& plan = Plan();
    if (plan.wineBuild.empty()) return;
    const std::string benchmark = "add command, .exe under Wine, two at once";
    const std::string size = CountText(plan.wineTwoRules) + " rules each";
    const ComparisonResult* result = table.Find("wine/add-two/" + std::to_string(plan.wineTwoRules), benchmark, size);
    if (result == nullptr) return;
    const double n = static_cast<double>(plan.wineTwoRules);
    const Spread two = PerRuleOf(*result, "two", n).wall, sequential = PerRuleOf(*result, "two-sequential", n).wall,
                 one = PerRuleOf(*result, "one", n).wall;
    const Spread overSequential =
        Over(*result, [](const Round& r) { return Wall(r, "two") / Wall(r, "two-sequential"); });
    const Spread overOne = Over(*result, [](const Round& r) { return Wall(r, "two") / Wall(r, "one"); });
    table.Row(benchmark, size,
              Format("%.0f us/rule [%.0f, %.0f] each, until the later of the two ends", two.median, two.low, two.high),
              Format("the two one after the other %.0f us/rule [%.0f, %.0f], until the second ends; one alone %.0f"
                     " us/rule [%.0f, %.0f]",
                     sequential.median, sequential.low, sequential.high, one.median, one.low, one.high),
              "two at once " + Times(overSequential) + " of one after the other; " + Times(overOne) + " of one alone",
              "<= 1.1x of one after the other", Met(overSequential.median <= 1.1));
}

// A replace of every rule by the .exe, against adding them, in the same rounds.
void WineReplaceRows(Table& table)
{
    const BenchPlan& plan = Plan();
    if (plan.wineBuild.empty()) return;
    for (long rules : plan.wineReplaceRules) {
        const std::string benchmark = "replace (sync to the other direction), .exe under Wine";
        const std::string size = CountText(rules) + " rules";
        const ComparisonResult* result = table.Find("wine/replace/" + std::to_string(rules), benchmark, size);
        if (result == nullptr) continue;
        const double n = static_cast<double>(rules);
        const Spread replace = PerRuleOf(*result, "replace", n).wall, add = PerRuleOf(*result, "add", n).wall;
        const Spread ratio = Over(*result, [](const Round& r) { return Wall(r, "replace") / Wall(r, "add"); });
        table.Row(benchmark, size, Format("%.0f us/rule [%.0f, %.0f]", replace.median, replace.low, replace.high),
                  Format("add of the same rules into an empty key %.0f us/rule [%.0f, %.0f]", add.median, add.low,
                         add.high),
                  Times(ratio) + " of the add", "<= 3x", Met(ratio.median <= 3));
    }
}

std::string Note()
{
    const BenchPlan& plan = Plan();
    const WorkspaceMount mount = WorkspaceLocation();
    std::string note = "Files and stores in " + mount.folder + " (" + mount.type + " on " + mount.device + ")";
    note += mount.type == "tmpfs" ? ": in memory, so the store's flushes cost nothing.\n"
                                  : ": on that disk, as a user's store would be.\n";
    note += "Each figure is the median over rounds in which the programs compared ran one after another, each round"
            " starting one program later; [a, b] are the first and third quartiles (for a growth from one size to"
            " another, measured in rounds of their own: from the larger size's first quartile over the smaller's"
            " third, to its third over the smaller's first). Times are wall time unless marked"
            " CPU; per-rule times are medians. The address file is in the page cache. \"unresolved\": wc -l's own"
            " difference between the file and a one-line file is not clear of the jitter of starting a process (its"
            " first quartile is not above 0), so a ratio to it says nothing.\n";
    if (plan.quick)
        note += "Quick run: fewer sizes and rounds than the full run; its figures check the harness, not the tool.\n";
    else if (plan.bigRounds < plan.rounds)
        note += Format("The %s-rule comparisons have %d rounds, not %d: each round is three runs of up to a minute on"
                       " a disk, and fewer rounds were asked for (--big-rounds).\n",
                       CountText(plan.bigRules).c_str(), plan.bigRounds, plan.rounds);
    note += "Start to first question: the tool's whole process answering 1 9 3 (the start-up count, the banner, the"
            " read, the first question, a refused answer, leave) over wc -l's whole process on the same file, per"
            " round; read alone: the same run less the run that only counts, over wc -l on the file less wc -l on a"
            " one-line file.\n";
    note += "Against the floor: the same run's whole process over vek-bench-read-floor's on the file (a parallel"
            " pread of the file into one buffer, counting its LFs), per round; under load, the same while every"
            " processor has a busy thread of vek-bench's. UTF-16: the tool answering 1 9 3 over the list saved as"
            " UTF-16 over the same over it in UTF-8, per round. Long line: the add (1 1 1 1 1 1, then leave) over a"
            " file of one line, which the firewall refuses; its peak less the peak of the tool leaving at once over"
            " a one-line file, over the file's size.\n";
    note += Format("Start-up: the tool answering 3 (count a one-line ip.txt, open the store, banner, menu, leave) with"
                   " a store of %s of its rules, over the same with an empty store, per round; neither store is"
                   " changed by the runs, so each is used as it is for every round (in the page cache after the"
                   " first).\n",
                   CountText(plan.startupRules).c_str());
    note += Format("Sync and list at N a rule: over fresh copies of the store the tool's own sync of the file made"
                   " (%ld other programs' rules spread among its rules), the sync with the same file and list, each"
                   " over the delete walk, per round; sync's peak less that of the same sync over a one-line ip.txt and"
                   " its one rule (the idle run's, with no store, beside it), over ip.txt's size plus the bytes of the tool's rules' stored texts (every text column,"
                   " UTF-8); the SQLite read floor: vek-bench-sqlite-floor reading every column of every rule in"
                   " one SELECT, with the stand-in's pragmas.\n",
                   plan.unrelatedRules);
    if (!plan.wineBuild.empty()) {
        note += "Under Wine: the .exe and vek-bench-calls.exe in one prefix with the stand-in DLL, one wineserver kept"
                " running, the rules key of the prefix's registry cleared or filled before each run; wall time (the"
                " wineserver's work is not charged to the run). Rounds:";
        for (std::size_t size = 0; size < plan.wineRuleCounts.size(); ++size)
            note += Format(" %s rules %d;", CountText(plan.wineRuleCounts[size]).c_str(), plan.wineRounds[size]);
        note.back() = '.';
        note += " A rule there costs about a millisecond, most of it Wine's own (the registry calls through"
                " the wineserver; bench/wine-round-trips.sh counts them).";
        note += Format(" Two at once: two adds of %s rules each started together by one shell in the same prefix"
                       " and the same rules key, timed until the later ends, over the same two adds started one after"
                       " the other by one shell (the change lock makes them take turns either way), and over one"
                       " such add alone; %d rounds.",
                       CountText(plan.wineTwoRules).c_str(), plan.wineTwoRounds);
        note += Format(" Replace: a sync of every rule to the other direction (a Remove and an Add each) from a key"
                       " holding them, over an add of the same rules into a cleared key, per round; %d rounds.\n",
                       plan.wineReplaceRounds);
    }
    return note + "\n";
}

}  // namespace

std::string SummaryTable(const KeepingReporter::Runs& warmRuns)
{
    Table table;
    FileRows(table);
    LoadedRow(table);
    Utf16Rows(table);
    LongLineRows(table, "file");
    WarmRows(table, warmRuns);
    GroupRows(table, warmRuns);
    CommandRows(table, "add");
    CommandRows(table, "delete");
    ForeignDeleteRow(table);
    StartupRow(table);
    WideRow(table);
    PreflightRows(table);
    SyncRows(table);
    LongListSyncRows(table);
    GroupedSyncRows(table);
    WineRows(table);
    WineTwoRow(table);
    WineReplaceRows(table);
    LongLineRows(table, "wine");
    return Note() + table.Text();
}

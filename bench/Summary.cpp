#include "Summary.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "Benchmarks.h"

using Run = benchmark::BenchmarkReporter::Run;

void KeepingReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration) runs_[run.run_name.function_name + "/" + run.run_name.args] = run;
    ConsoleReporter::ReportRuns(runs);
}

namespace {

std::string Format(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

std::string Count(long value)
{
    if (value >= 1'000'000 && value % 1'000'000 == 0) return std::to_string(value / 1'000'000) + "M";
    if (value >= 1'000 && value % 1'000 == 0) return std::to_string(value / 1'000) + "k";
    return std::to_string(value);
}

class Table {
public:
    explicit Table(const std::map<std::string, Run>& runs) : runs_(runs)
    {
        text_ = "| Benchmark | Size | Measured | Reference | Ratio | Target | Met |\n"
                "|---|---|---|---|---|---|---|\n";
    }

    // The run of that name, when it ran without error; else a row saying why not.
    const Run* Find(const std::string& name, const std::string& benchmark, const std::string& size)
    {
        auto found = runs_.find(name);
        if (found == runs_.end()) return nullptr;  // filtered out
        if (found->second.error_occurred) {
            Row(benchmark, size, "error: " + found->second.error_message, "", "", "", "no");
            return nullptr;
        }
        return &found->second;
    }

    void Row(const std::string& benchmark, const std::string& size, const std::string& measured,
             const std::string& reference, const std::string& ratio, const std::string& target, const std::string& met)
    {
        text_ += "| " + benchmark + " | " + size + " | " + measured + " | " + reference + " | " + ratio + " | " +
                 target + " | " + met + " |\n";
    }

    const std::string& Text() const { return text_; }

private:
    const std::map<std::string, Run>& runs_;
    std::string text_;
};

double SecondsPerIteration(const Run& run) { return run.real_accumulated_time / static_cast<double>(run.iterations); }

double CounterOf(const Run& run, const char* name)
{
    auto found = run.counters.find(name);
    return found == run.counters.end() ? 0.0 : found->second.value;
}

double BytesPerSecond(const Run& run) { return CounterOf(run, "bytes_per_iteration") / SecondsPerIteration(run); }

std::string Met(bool met) { return met ? "yes" : "no"; }

void FileRows(Table& table)
{
    for (long lines : FileSizes) {
        const std::string key = Format("/%ld", lines);
        const Run* wc = table.Find("file/wc-l" + key, "wc -l (reference)", Count(lines) + " lines");
        const Run* count = table.Find("file/count" + key, "CountIpFileLines", Count(lines) + " lines");
        const Run* read = table.Find("file/read" + key, "ReadIpFile", Count(lines) + " lines");
        const Run* peak = table.Find("file/peak" + key, "Peak memory", Count(lines) + " lines");
        const double bytes = count != nullptr ? CounterOf(*count, "bytes_per_iteration")
                             : read != nullptr ? CounterOf(*read, "bytes_per_iteration")
                             : peak != nullptr ? CounterOf(*peak, "file_bytes")
                                               : 0.0;
        const std::string size = Format("%s lines, %.1f MB", Count(lines).c_str(), bytes / 1e6);
        const std::string wcText = wc != nullptr ? Format("wc -l %.0f MB/s", BytesPerSecond(*wc) / 1e6) : "";
        auto speedRow = [&](const Run* run, const char* name, double limit) {
            if (run == nullptr) return;
            const double speed = BytesPerSecond(*run);
            if (wc == nullptr) {
                table.Row(name, size, Format("%.0f MB/s", speed / 1e6), "", "", "", "");
                return;
            }
            const double ratio = BytesPerSecond(*wc) / speed;  // time over wc's time
            table.Row(name, size, Format("%.0f MB/s", speed / 1e6), wcText, Format("%.2fx wc time", ratio),
                      Format("<= %.1fx", limit), Met(ratio <= limit));
        };
        speedRow(count, "CountIpFileLines", 1.5);
        speedRow(read, "ReadIpFile", 5.0);
        if (peak != nullptr) {
            const double idle = CounterOf(*peak, "idle_kib");
            const double countPeak = CounterOf(*peak, "count_kib") - idle;
            const double readPeak = CounterOf(*peak, "read_kib") - idle;
            const double ratio = readPeak * 1024 / bytes;
            table.Row("ReadIpFile peak memory", size,
                      Format("+%.1f MB over an idle run (count: +%.1f MB)", readPeak * 1024 / 1e6,
                             countPeak * 1024 / 1e6),
                      Format("file %.1f MB", bytes / 1e6), Format("%.2fx file", ratio), "< 3x", Met(ratio < 3));
        }
    }
}

void GroupRows(Table& table)
{
    std::optional<double> first, firstWide;
    for (long perRule : GroupSizes) {
        const std::string key = Format("/%ld", perRule);
        const std::string name = "Grouping, " + Count(perRule) + " per rule";
        const Run* text = table.Find("group/text" + key, name, "1M entries");
        const Run* wide = table.Find("group/wide" + key, name + " (+ToWideString)", "1M entries");
        if (text == nullptr) continue;
        auto perEntry = [](const Run& run) { return SecondsPerIteration(run) * 1e9 / CounterOf(run, "entries"); };
        const double nanoseconds = perEntry(*text);
        if (!first) first = nanoseconds;
        std::string measured = Format("%.1f ns/entry", nanoseconds), reference = Format("1 per rule: %.1f", *first);
        std::string ratio = Format("%.2fx", nanoseconds / *first);
        bool met = nanoseconds <= 1.5 * *first;
        if (wide != nullptr) {
            const double wideNanoseconds = perEntry(*wide);
            if (!firstWide) firstWide = wideNanoseconds;
            measured += Format(" (%.1f with ToWideString)", wideNanoseconds);
            reference += Format(" (%.1f)", *firstWide);
            ratio += Format(" (%.2fx)", wideNanoseconds / *firstWide);
            met = met && wideNanoseconds <= 1.5 * *firstWide;
        }
        table.Row(name, Count(GroupedEntriesCount) + " entries", measured, reference, ratio, "<= 1.5x of 1 per rule",
                  Met(met));
    }
}

void CommandRows(Table& table, const std::string& command)
{
    std::optional<double> first;
    long firstRules = 0, lastRules = 0;
    double last = 0;
    for (long rules : RuleCounts) {
        const std::string size = Count(rules) + " rules";
        const Run* run = table.Find(command + "/" + std::to_string(rules), command + " command", size);
        if (run == nullptr) continue;
        const double wall = CounterOf(*run, "tool_wall_us_per_rule"), cpu = CounterOf(*run, "tool_cpu_us_per_rule");
        const double storeCpu = CounterOf(*run, "store_cpu_us_per_rule");
        if (!first) {
            first = wall;
            firstRules = rules;
        }
        last = wall;
        lastRules = rules;
        const double share = CounterOf(*run, "tool_share");
        table.Row(command + " command", size, Format("%.1f us/rule wall, %.1f us/rule CPU", wall, cpu),
                  Format("store alone %.1f us/rule CPU (%.1f wall)", storeCpu,
                         CounterOf(*run, "store_wall_us_per_rule")),
                  Format("tool's own CPU %.1f%% of store's (median of pairs)", share * 100), "< 10%", Met(share < 0.10));
    }
    if (first && lastRules > firstRules) {
        const double ratio = last / *first;
        table.Row(command + " per rule, " + Count(firstRules) + " to " + Count(lastRules), "",
                  Format("%.1f to %.1f us/rule wall", *first, last), "", Format("%.2fx", ratio), "<= 1.5x",
                  Met(ratio <= 1.5));
    }
}

}  // namespace

std::string SummaryTable(const std::map<std::string, Run>& runs)
{
    Table table(runs);
    FileRows(table);
    GroupRows(table);
    CommandRows(table, "add");
    CommandRows(table, "delete");
    return table.Text();
}

// The address file and the grouping of its entries into rules.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "AddressData.h"
#include "Benchmarks.h"
#include "ChildModes.h"
#include "Processes.h"
#include "Workspace.h"
#include "addresses/IpFile.h"
#include "firewall/AddToolRules.h"
#include "firewall/ToWideString.h"

namespace {

constexpr std::size_t GroupedEntries = GroupedEntriesCount;

void CountLines(benchmark::State& state)
{
    const AddressFile& file = AddressFileOf(static_cast<std::size_t>(state.range(0)));
    if (CountIpFileLines(file.path) != file.lines) {
        state.SkipWithError("CountIpFileLines gave a wrong count");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(CountIpFileLines(file.path));
    state.counters["bytes_per_iteration"] = static_cast<double>(file.bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}

void ReadLines(benchmark::State& state)
{
    const AddressFile& file = AddressFileOf(static_cast<std::size_t>(state.range(0)));
    if (ReadIpFile(file.path).size() != file.lines) {
        state.SkipWithError("ReadIpFile gave a wrong number of entries");
        return;
    }
    for (auto _ : state) {
        AddressList entries = ReadIpFile(file.path);
        benchmark::DoNotOptimize(entries.size());
    }
    state.counters["bytes_per_iteration"] = static_cast<double>(file.bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}

// The cost of starting wc at all, taken off each run of it.
double WcStartupSeconds()
{
    static const double startup = [] {
        const std::string empty = WorkspaceRoot() + "/empty.txt";
        WriteWholeFile(empty, "");
        double best = std::numeric_limits<double>::max();
        for (int run = 0; run < 20; ++run) best = std::min(best, RunChild(Command({"wc", "-l", empty})).wallSeconds);
        return best;
    }();
    return startup;
}

// The reference: wc -l over the same file, named several times in one run so
// that wc's own start-up is small against the reading.
void WcLines(benchmark::State& state)
{
    const AddressFile& file = AddressFileOf(static_cast<std::size_t>(state.range(0)));
    const std::size_t copies = std::clamp<std::size_t>((64u << 20) / std::max<std::uintmax_t>(file.bytes, 1), 1, 1000);
    ChildLaunch launch = Command({"wc", "-l"});
    launch.argv.insert(launch.argv.end(), copies, file.path);
    const double startup = WcStartupSeconds();
    for (auto _ : state) {
        const ChildRun run = RunChild(launch);
        if (run.exitCode != 0) {
            state.SkipWithError("wc -l failed");
            return;
        }
        state.SetIterationTime(std::max(run.wallSeconds - startup, 1e-9));
    }
    state.counters["bytes_per_iteration"] = static_cast<double>(copies * file.bytes);
    state.counters["files_per_run"] = static_cast<double>(copies);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copies * file.bytes));
}

// Peak resident memory of a child that only counts or only reads the file,
// beside one that does nothing.
void PeakMemory(benchmark::State& state)
{
    const AddressFile& file = AddressFileOf(static_cast<std::size_t>(state.range(0)));
    const std::string folder = MakeFolder("peak-" + std::to_string(file.lines));
    double readSeconds = 0;
    auto peakOf = [&](const char* mode, long expected) {
        const std::string out = folder + "/out.txt";
        const ChildRun run = RunChild(Command({SelfPath(), "--child", mode, file.path}, out));
        const ChildReport report = ParseChildReport(ReadWholeFile(out));
        readSeconds = run.wallSeconds;
        return run.exitCode == 0 && report.result == expected ? report.peakKiB : -1;
    };
    for (auto _ : state) {
        const long idle = peakOf("idle", 0);
        const long count = peakOf("count", static_cast<long>(file.lines));
        const long read = peakOf("read", static_cast<long>(file.lines));
        if (idle < 0 || count < 0 || read < 0) {
            state.SkipWithError("a child run failed or gave a wrong count");
            return;
        }
        state.SetIterationTime(readSeconds);  // the read child's whole run
        state.counters["idle_kib"] = static_cast<double>(idle);
        state.counters["count_kib"] = static_cast<double>(count);
        state.counters["read_kib"] = static_cast<double>(read);
    }
    state.counters["file_bytes"] = static_cast<double>(file.bytes);
}

const AddressList& GroupedAddresses()
{
    static const AddressList addresses = [] {
        std::string text;
        for (const std::string& line : AddressLines(GroupedEntries)) text += line + "\n";
        return AddressList::FromText(text);
    }();
    return addresses;
}

// The add command's text work for the whole file: one remote-address text
// per rule.
void GroupEntries(benchmark::State& state)
{
    const AddressList& addresses = GroupedAddresses();
    const auto perRule = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t next = NextAddress(addresses, 0); next < addresses.size();) {
            std::string text = RemoteAddressText(addresses, next, perRule);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["entries"] = static_cast<double>(addresses.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * addresses.size()));
}

// The same, with each text made wide as the rule's property needs it.
void GroupEntriesWide(benchmark::State& state)
{
    const AddressList& addresses = GroupedAddresses();
    const auto perRule = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t next = NextAddress(addresses, 0); next < addresses.size();) {
            std::wstring text = ToWideString(RemoteAddressText(addresses, next, perRule));
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["entries"] = static_cast<double>(addresses.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * addresses.size()));
}

}  // namespace

void RegisterFileBenchmarks()
{
    for (long lines : FileSizes) {
        benchmark::RegisterBenchmark("file/peak", PeakMemory)->Arg(lines)->Iterations(1)->UseManualTime();
        benchmark::RegisterBenchmark("file/count", CountLines)->Arg(lines)->MinTime(0.2)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("file/read", ReadLines)->Arg(lines)->MinTime(0.2)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("file/wc-l", WcLines)
            ->Arg(lines)
            ->MinTime(0.2)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    for (long perRule : GroupSizes) {
        benchmark::RegisterBenchmark("group/text", GroupEntries)->Arg(perRule)->MinTime(0.2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("group/wide", GroupEntriesWide)
            ->Arg(perRule)
            ->MinTime(0.2)
            ->Unit(benchmark::kMillisecond);
    }
}

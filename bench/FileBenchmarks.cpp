// The address file: cold reads by the tool in a fresh process, as a user
// pays them, beside wc -l on the same file; the warm in-process loops; and
// the grouping of entries into rules.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "AddressData.h"
#include "Benchmarks.h"
#include "Programs.h"
#include "Rounds.h"
#include "Workspace.h"
#include "addresses/IpFile.h"
#include "firewall/ComCalls.h"
#include "firewall/RemoteAddresses.h"

namespace {

constexpr char CountOnlyAnswers[] = "3\n";  // leave: the start-up count only
// Add, which reads the file afresh, then a direction that is refused, then
// leave: one start-up count and one read. The refused answer is a problem
// the run reports, so the run ends with exit code 1.
constexpr char ReadAnswers[] = "1 9 3\n";
constexpr int ReadExit = 1;

// The banner's count, as the tool writes it (code page 936, as this file's
// narrow literals are).
std::string CountLine(std::size_t lines) { return "共有 " + std::to_string(lines) + " 行"; }

std::string CheckOutput(const ChildLaunch& launch, const std::string& expected)
{
    const std::string output = OutputOf(launch);
    if (output.find(expected) != std::string::npos) return {};
    return "output lacks \"" + expected + "\"";
}

Side ToolSide(const std::string& name, const std::string& folder, const char* answers, std::size_t lines,
             int expectedExit = 0)
{
    Side side{name, ToolChild(folder, name, answers), {}, {}, expectedExit};
    side.check = [launch = side.launch, lines] { return CheckOutput(launch, CountLine(lines)); };
    return side;
}

Side WcSide(const std::string& name, const std::string& folder, const std::string& file, std::size_t lines)
{
    Side side{name, Command({"wc", "-l", file}, folder + "/" + name + ".out"), {}, {}};
    side.launch.stderrPath = folder + "/" + name + ".err";
    side.check = [launch = side.launch, lines, file] { return CheckOutput(launch, std::to_string(lines) + " " + file); };
    return side;
}

// The parallel read floor (bench/ReadFloor.cpp) on the file: it prints the
// file's LFs, one a line here.
Side FloorSide(const std::string& name, const std::string& folder, const std::string& file, std::size_t lines)
{
    Side side{name, Command({VEK_READ_FLOOR_PATH, file}, folder + "/" + name + ".out"), {}, {}};
    side.launch.stderrPath = folder + "/" + name + ".err";
    side.check = [launch = side.launch, lines] { return CheckOutput(launch, std::to_string(lines) + "\n"); };
    return side;
}

// Six programs a round: wc -l on the file and on a one-line file, the tool
// counting at start-up only (on the file and on a one-line file), the tool
// counting and then reading the file, and the parallel read floor on it.
std::vector<Side> ColdReadSides(long lines)
{
    const std::string folder = MakeFolder("file-" + std::to_string(lines));
    const std::string fileFolder = MakeFolder("file-" + std::to_string(lines) + "/tool");
    const std::string oneFolder = MakeFolder("file-" + std::to_string(lines) + "/one");
    PlaceAddressFile(static_cast<std::size_t>(lines), fileFolder + "/ip.txt");
    PlaceAddressFile(1, oneFolder + "/ip.txt");
    return {WcSide("wc-file", folder, fileFolder + "/ip.txt", static_cast<std::size_t>(lines)),
            WcSide("wc-one", folder, oneFolder + "/ip.txt", 1),
            ToolSide("count-file", fileFolder, CountOnlyAnswers, static_cast<std::size_t>(lines)),
            ToolSide("count-one", oneFolder, CountOnlyAnswers, 1),
            ToolSide("read-file", fileFolder, ReadAnswers, static_cast<std::size_t>(lines), ReadExit),
            FloorSide("floor-file", folder, fileFolder + "/ip.txt", static_cast<std::size_t>(lines))};
}

// Busy threads in vek-bench, one a processor, while they live: the load the
// loaded comparison runs under.
class BusyLoad {
public:
    BusyLoad()
    {
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < threads; ++i)
            spinners_.emplace_back([this] {
                volatile std::uint64_t sum = 0;
                while (!stop_.load(std::memory_order_relaxed)) sum = sum + 1;
            });
    }
    ~BusyLoad()
    {
        stop_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// Under load: the tool's read and the floor, a round each, while every
// processor has a busy thread of vek-bench's.
std::vector<Side> LoadedReadSides(long lines)
{
    const std::string folder = MakeFolder("loaded-" + std::to_string(lines));
    const std::string fileFolder = MakeFolder("loaded-" + std::to_string(lines) + "/tool");
    PlaceAddressFile(static_cast<std::size_t>(lines), fileFolder + "/ip.txt");
    return {WcSide("wc-file", folder, fileFolder + "/ip.txt", static_cast<std::size_t>(lines)),
            ToolSide("read-file", fileFolder, ReadAnswers, static_cast<std::size_t>(lines), ReadExit),
            FloorSide("floor-file", folder, fileFolder + "/ip.txt", static_cast<std::size_t>(lines))};
}

// The same list saved as UTF-16 and as UTF-8, each counted and read by the
// tool (1 9 3).
std::vector<Side> Utf16Sides(long lines)
{
    const std::string name = "utf16-" + std::to_string(lines);
    const std::string utf8Folder = MakeFolder(name + "/utf8");
    const std::string utf16Folder = MakeFolder(name + "/utf16");
    PlaceAddressFile(static_cast<std::size_t>(lines), utf8Folder + "/ip.txt");
    WriteUtf16AddressFile(utf16Folder + "/ip.txt", static_cast<std::size_t>(lines));
    return {ToolSide("utf8-read", utf8Folder, ReadAnswers, static_cast<std::size_t>(lines), ReadExit),
            ToolSide("utf16-read", utf16Folder, ReadAnswers, static_cast<std::size_t>(lines), ReadExit)};
}


// An add over a file of one long line, which the firewall refuses, beside
// the tool leaving at once over a one-line file (the process's own memory).
// The line of Chinese characters goes through the command line with --json,
// whose report shows the refused line; the others answer the questions.
std::vector<Side> LongLineSides(LongLine kind, long bytes)
{
    const std::string name = std::string("long-line-") + LongLineName(kind);
    const std::string longFolder = MakeFolder(name + "/long");
    const std::string oneFolder = MakeFolder(name + "/one");
    LongLineBytes(kind) = WriteLongLineFile(longFolder + "/ip.txt", static_cast<std::size_t>(bytes), kind);
    PlaceAddressFile(1, oneFolder + "/ip.txt");
    Side add{"long-add", ToolChild(longFolder, "long-add", "1 1 1 1 1 1\n3\n"), {}, {}, 1};
    std::string refused = "ip.txt 第 1 行被防火墙拒绝";
    if (kind == LongLine::Chinese) {
        add.launch = ToolCommandChild(longFolder, "long-add",
                                      {"add", "--file", "ip.txt", "--direction", "in", "--protocol", "tcp",
                                       "--action", "block", "--per-rule", "1", "--json"});
        refused = "\"exitStatus\":1";
    }
    add.check = [launch = add.launch, refused] { return CheckOutput(launch, refused); };
    return {add, ToolSide("count-one", oneFolder, CountOnlyAnswers, 1)};
}

void WarmCount(benchmark::State& state)
{
    const AddressFile& file = AddressFileOf(static_cast<std::size_t>(state.range(0)));
    if (CountIpFileLines(file.path).lines != file.lines) {
        state.SkipWithError("CountIpFileLines gave a wrong count");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(CountIpFileLines(file.path).lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}

void WarmRead(benchmark::State& state)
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}

const AddressList& GroupedAddresses()
{
    static const AddressList addresses = ReadIpFile(AddressFileOf(static_cast<std::size_t>(Plan().groupedEntries)).path);
    return addresses;
}

// The add command's text work for the whole file: one remote-address text
// per rule, built straight into its automation string.
void GroupEntries(benchmark::State& state)
{
    const AddressList& addresses = GroupedAddresses();
    const auto perRule = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (AddressList::const_iterator next = NextAddress(addresses, addresses.begin()); next != addresses.end();) {
            const Bstr text = RemoteAddresses(addresses, next, perRule);
            benchmark::DoNotOptimize(text.get());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * addresses.size()));
}

}  // namespace

std::uintmax_t& LongLineBytes(LongLine kind)
{
    static std::map<LongLine, std::uintmax_t> bytes;
    return bytes[kind];
}

void RegisterFileBenchmarks()
{
    const BenchPlan& plan = Plan();
    for (std::size_t size = 0; size < plan.fileLines.size(); ++size) {
        const long lines = plan.fileLines[size];
        RegisterComparison({"file/cold/" + std::to_string(lines), plan.fileRounds[size], true, "read-file",
                            [lines] { return ColdReadSides(lines); }});
    }
    RegisterComparison({"file/loaded/" + std::to_string(plan.loadedLines), plan.loadedRounds, true, "read-file",
                        [lines = plan.loadedLines] { return LoadedReadSides(lines); },
                        [] { return std::shared_ptr<void>(std::make_shared<BusyLoad>()); }});
    for (const long lines : plan.utf16Lines)
        RegisterComparison({"file/utf16/" + std::to_string(lines), plan.utf16Rounds, true, "utf16-read",
                            [lines] { return Utf16Sides(lines); }});
    for (const LongLine kind : LongLines)
        RegisterComparison({LongLineBenchmark("file", kind), plan.longLineRounds, true, "long-add",
                            [kind, bytes = plan.longLineBytes] { return LongLineSides(kind, bytes); }});
    // The warm loops read a file whose pages, and the heap blocks of the
    // iteration before, are already in place: no user run is like that.
    using Body = void (*)(benchmark::State&);
    for (long lines : plan.fileLines) {
        for (auto [name, body] : {std::pair<const char*, Body>{"file/warm-count", WarmCount},
                                  std::pair<const char*, Body>{"file/warm-read", WarmRead}})
            benchmark::RegisterBenchmark(name, body)
                ->Arg(lines)
                ->MinTime(0.05)
                ->Repetitions(plan.warmRepetitions)
                ->Unit(benchmark::kMicrosecond);
    }
    for (long perRule : plan.groupSizes)
        benchmark::RegisterBenchmark("group/text", GroupEntries)
            ->Arg(perRule)
            ->MinTime(0.05)
            ->Repetitions(plan.warmRepetitions)
            ->Unit(benchmark::kMillisecond);
}

// The add and delete commands end to end: the built program against the
// stand-in's store, beside the same store work done straight through the
// firewall objects, so that the tool's own share per rule shows.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AddressData.h"
#include "Benchmarks.h"
#include "ChildModes.h"
#include "Processes.h"
#include "Workspace.h"

namespace fs = std::filesystem;

namespace {

constexpr char AddAnswers[] = "1 1 1 1 1 1\n3\n";  // add: inbound, TCP, allow, all ports, 1 per rule; leave
constexpr char DeleteAnswers[] = "2\n3\n";         // delete; leave

// The schema of the store, for a store the stand-in did not make itself.
constexpr char StoreSchema[] =
    "CREATE TABLE IF NOT EXISTS rules (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL,"
    " grouping TEXT NOT NULL, action INTEGER NOT NULL, direction INTEGER NOT NULL, enabled INTEGER NOT NULL,"
    " protocol INTEGER NOT NULL, local_ports TEXT NOT NULL, remote_addresses TEXT NOT NULL,"
    " profiles INTEGER NOT NULL, interface_types TEXT NOT NULL)";

// The texts the tool gives its rules, as the store keeps them (UTF-8).
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
const char* const ToolDescription = Utf8(u8"此规则由 Vek 防火墙规则批量添加工具创建。");
const char* const ToolGroup = Utf8(u8"Vek防火墙规则");

class Database {
public:
    explicit Database(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        sqlite3_busy_timeout(db_, 5000);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { sqlite3_close(db_); }

    void Exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(db_));
    }
    long Count(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        long value = -1;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

long CpuLimitSeconds()
{
    const char* chosen = std::getenv("VEK_BENCH_CPU_LIMIT");
    return chosen != nullptr ? std::atol(chosen) : 45;
}

std::string StorePath(const std::string& folder) { return folder + "/rules.db"; }

void RemoveStore(const std::string& folder)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(StorePath(folder) + suffix);
}

ChildLaunch StoreChild(const std::string& folder, std::vector<std::string> argv, const std::string& answers)
{
    ChildLaunch launch;
    launch.argv = std::move(argv);
    launch.setEnv = {{"VEK_FIREWALL_STORE", StorePath(folder)}, {"VEK_FIREWALL_ADMIN", "1"}};
    launch.unsetEnv = {"VEK_FIREWALL_FAULTS"};
    launch.workDir = folder;
    if (!answers.empty()) {
        launch.stdinPath = folder + "/answers.txt";
        WriteWholeFile(launch.stdinPath, answers);
    }
    launch.stdoutPath = folder + "/out.txt";
    launch.stderrPath = folder + "/err.txt";
    launch.cpuLimitSeconds = CpuLimitSeconds();
    return launch;
}

// Empty when the run did what it should; else why not.
std::string CheckRun(const ChildRun& run, const ChildLaunch& launch)
{
    if (run.exitCode < 0) return "child killed (CPU limit " + std::to_string(launch.cpuLimitSeconds) + " s?)";
    if (run.exitCode != 0) return "exit code " + std::to_string(run.exitCode) + ": " + ReadWholeFile(launch.stderrPath);
    const std::string errors = ReadWholeFile(launch.stderrPath);
    if (!errors.empty()) return "standard error: " + errors;
    return {};
}

std::string CheckStore(const std::string& folder, long rules, long prefixed)
{
    Database store(StorePath(folder));
    const long all = store.Count("SELECT count(*) FROM rules");
    const long tool = store.Count("SELECT count(*) FROM rules WHERE substr(name, 1, 18) = 'Vek.Firewall.Rules'");
    if (all == rules && tool == prefixed) return {};
    return "store has " + std::to_string(all) + " rules, " + std::to_string(tool) + " of the tool; expected " +
           std::to_string(rules) + " and " + std::to_string(prefixed);
}

// One side of a paired benchmark: a program run and how to ready its folder.
struct Side {
    std::string folder;
    ChildLaunch launch;
    std::vector<double> wall, cpu;  // per rule, one entry per run
};

// Other load on the machine only ever adds time, so the best run is the
// steadiest estimate of the work itself.
double Best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each iteration runs the tool and the store alone once each, in alternating
// order so that drift in the machine's speed falls on both alike. The time
// is the tool's; the counters are the best run of each, per rule, and the
// median over the pairs of the tool's CPU beyond the store's, relative to the
// store's: two runs made back to back see the same machine.
template <class Prepare>
void RunPaired(benchmark::State& state, Side& tool, Side& store, long rules, long rulesAfter, long toolRulesAfter,
               Prepare prepare)
{
    for (auto _ : state) {
        const bool toolFirst = tool.wall.size() % 2 == 0;
        for (Side* side : toolFirst ? std::array{&tool, &store} : std::array{&store, &tool}) {
            prepare(side->folder);
            const ChildRun run = RunChild(side->launch);
            std::string problem = CheckRun(run, side->launch);
            if (problem.empty()) problem = CheckStore(side->folder, rulesAfter, toolRulesAfter);
            if (!problem.empty()) {
                state.SkipWithError((side->launch.argv[0] + ": " + problem).c_str());
                return;
            }
            if (side == &tool) state.SetIterationTime(run.wallSeconds);
            side->wall.push_back(run.wallSeconds / static_cast<double>(rules) * 1e6);
            side->cpu.push_back(run.cpuSeconds / static_cast<double>(rules) * 1e6);
        }
    }
    state.counters["rules"] = static_cast<double>(rules);
    state.counters["tool_wall_us_per_rule"] = Best(tool.wall);
    state.counters["tool_cpu_us_per_rule"] = Best(tool.cpu);
    state.counters["store_wall_us_per_rule"] = Best(store.wall);
    state.counters["store_cpu_us_per_rule"] = Best(store.cpu);
    std::vector<double> shares;
    for (std::size_t pair = 0; pair < tool.cpu.size() && pair < store.cpu.size(); ++pair)
        shares.push_back((tool.cpu[pair] - store.cpu[pair]) / store.cpu[pair]);
    if (!shares.empty()) state.counters["tool_share"] = Median(shares);
}

// The add command into a new store each run, beside the same rules added
// straight through the firewall objects.
void AddRules(benchmark::State& state)
{
    const long rules = static_cast<long>(state.range(0));
    Side tool, store;
    tool.folder = MakeFolder("add-tool-" + std::to_string(rules));
    store.folder = MakeFolder("add-store-" + std::to_string(rules));
    WriteAddressFile(tool.folder + "/ip.txt", static_cast<std::size_t>(rules));
    tool.launch = StoreChild(tool.folder, {VEK_TOOL_PATH}, AddAnswers);
    store.launch = StoreChild(store.folder, {SelfPath(), "--child", "store-add", std::to_string(rules)}, "");
    RunPaired(state, tool, store, rules, rules, rules, RemoveStore);
}

// A store with that many of the tool's rules and UnrelatedRules others spread
// among them, made once per size and copied for each run.
std::string DeleteTemplate(long rules)
{
    static std::map<long, std::string> made;
    if (auto found = made.find(rules); found != made.end()) return found->second;
    const std::string folder = MakeFolder("delete-template-" + std::to_string(rules));
    // The stand-in makes the store as it would for any first run.
    const ChildLaunch launch = StoreChild(folder, {SelfPath(), "--child", "store-add", "0"}, "");
    if (const std::string problem = CheckRun(RunChild(launch), launch); !problem.empty())
        throw std::runtime_error("making the store: " + problem);
    {
        Database store(StorePath(folder));
        store.Exec(StoreSchema);
        store.Exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(store.get(),
                               "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol,"
                               " local_ports, remote_addresses, profiles, interface_types)"
                               " VALUES (?, ?, ?, ?, 1, 1, 6, ?, ?, ?, 'All')",
                               -1, &insert, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(store.get()));
        auto add = [&](const std::string& name, const char* description, const char* group, int action,
                       const char* ports, const std::string& address, int profiles) {
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, description, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, group, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 4, action);
            sqlite3_bind_text(insert, 5, ports, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, address.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 7, profiles);
            if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert failed");
            sqlite3_reset(insert);
        };
        auto addOther = [&](long number) {
            add("Other program rule " + std::to_string(number), "Made by another program", "Other program",
                static_cast<int>(number % 2), "443", AddressLine(static_cast<std::size_t>(number)), 7);
        };
        const long spacing = std::max(1L, rules / UnrelatedRules);
        long unrelated = 0;
        for (long number = 1; number <= rules; ++number) {
            if ((number - 1) % spacing == 0 && unrelated < UnrelatedRules) addOther(++unrelated);
            add("Vek.Firewall.Rules" + std::to_string(number), ToolDescription, ToolGroup, 1, "*",
                AddressLine(static_cast<std::size_t>(number - 1)), 0x7FFFFFFF);
        }
        while (unrelated < UnrelatedRules) addOther(++unrelated);
        sqlite3_finalize(insert);
        store.Exec("COMMIT");
    }
    if (const std::string problem = CheckStore(folder, rules + UnrelatedRules, rules); !problem.empty())
        throw std::runtime_error("seeding the store: " + problem);
    return made.emplace(rules, StorePath(folder)).first->second;
}

// The delete command over a fresh copy of the seeded store each run, beside
// the same walk and removals made straight through the firewall objects.
void DeleteRules(benchmark::State& state)
{
    const long rules = static_cast<long>(state.range(0));
    std::string source;
    try {
        source = DeleteTemplate(rules);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    Side tool, store;
    tool.folder = MakeFolder("delete-tool-" + std::to_string(rules));
    store.folder = MakeFolder("delete-store-" + std::to_string(rules));
    tool.launch = StoreChild(tool.folder, {VEK_TOOL_PATH}, DeleteAnswers);
    store.launch = StoreChild(store.folder, {SelfPath(), "--child", "store-delete"}, "");
    RunPaired(state, tool, store, rules, UnrelatedRules, 0, [&source](const std::string& folder) {
        RemoveStore(folder);
        fs::copy_file(source, StorePath(folder));
    });
}

// Runs per size: more where a run is short and noisy, few where it is long.
int IterationsFor(long rules) { return rules <= 10'000 ? 11 : 3; }

}  // namespace

void RegisterCommandBenchmarks()
{
    using Body = void (*)(benchmark::State&);
    for (auto [name, body] : {std::pair<const char*, Body>{"add", AddRules}, std::pair<const char*, Body>{"delete", DeleteRules}})
        for (long rules : RuleCounts)
            benchmark::RegisterBenchmark(name, body)
                ->Arg(rules)
                ->Iterations(IterationsFor(rules))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
}

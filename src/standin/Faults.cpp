#include "standin/Faults.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

constexpr std::array<std::pair<FaultOperation, std::string_view>, 44> OperationNames{{
    {FaultOperation::CoInitializeEx, "CoInitializeEx"},
    {FaultOperation::CreatePolicy, "CoCreateInstance:NetFwPolicy2"},
    {FaultOperation::CreateRule, "CoCreateInstance:NetFwRule"},
    {FaultOperation::GetRules, "get_Rules"},
    {FaultOperation::GetLocalPolicyModifyState, "get_LocalPolicyModifyState"},
    {FaultOperation::Add, "Add"},
    {FaultOperation::Remove, "Remove"},
    {FaultOperation::NewEnum, "get__NewEnum"},
    {FaultOperation::QueryEnumVariant, "QueryInterface:IEnumVARIANT"},
    {FaultOperation::QueryRule, "QueryInterface:INetFwRule"},
    {FaultOperation::Next, "Next"},
    {FaultOperation::GetName, "get_Name"},
    {FaultOperation::GetDescription, "get_Description"},
    {FaultOperation::GetProtocol, "get_Protocol"},
    {FaultOperation::GetLocalPorts, "get_LocalPorts"},
    {FaultOperation::GetRemoteAddresses, "get_RemoteAddresses"},
    {FaultOperation::GetDirection, "get_Direction"},
    {FaultOperation::GetEnabled, "get_Enabled"},
    {FaultOperation::GetGrouping, "get_Grouping"},
    {FaultOperation::GetAction, "get_Action"},
    {FaultOperation::GetProfiles, "get_Profiles"},
    {FaultOperation::GetInterfaceTypes, "get_InterfaceTypes"},
    {FaultOperation::GetRemotePorts, "get_RemotePorts"},
    {FaultOperation::GetLocalAddresses, "get_LocalAddresses"},
    {FaultOperation::GetApplicationName, "get_ApplicationName"},
    {FaultOperation::GetServiceName, "get_ServiceName"},
    {FaultOperation::GetEdgeTraversal, "get_EdgeTraversal"},
    {FaultOperation::PutName, "put_Name"},
    {FaultOperation::PutDescription, "put_Description"},
    {FaultOperation::PutGrouping, "put_Grouping"},
    {FaultOperation::PutAction, "put_Action"},
    {FaultOperation::PutDirection, "put_Direction"},
    {FaultOperation::PutEnabled, "put_Enabled"},
    {FaultOperation::PutProtocol, "put_Protocol"},
    {FaultOperation::PutLocalPorts, "put_LocalPorts"},
    {FaultOperation::PutRemoteAddresses, "put_RemoteAddresses"},
    {FaultOperation::PutProfiles, "put_Profiles"},
    {FaultOperation::PutInterfaceTypes, "put_InterfaceTypes"},
    {FaultOperation::PutRemotePorts, "put_RemotePorts"},
    {FaultOperation::PutLocalAddresses, "put_LocalAddresses"},
    {FaultOperation::PutApplicationName, "put_ApplicationName"},
    {FaultOperation::PutServiceName, "put_ServiceName"},
    {FaultOperation::PutEdgeTraversal, "put_EdgeTraversal"},
    {FaultOperation::SysAllocString, "SysAllocString"},
}};
constexpr std::size_t OperationCount = OperationNames.size();
static_assert(static_cast<std::size_t>(FaultOperation::SysAllocString) + 1 == OperationCount,
              "every operation has a name, in enumeration order");

std::optional<FaultOperation> OperationNamed(std::string_view name)
{
    for (const auto& [operation, text] : OperationNames)
        if (text == name) return operation;
    return std::nullopt;
}

bool IsDigits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::uint64_t> ParseCallNumber(std::string_view text)
{
    std::uint64_t value = 0;
    if (!IsDigits(text)) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

std::optional<HRESULT> ParseHresult(std::string_view text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view digits = text.substr(2);
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return static_cast<HRESULT>(value);
    }
    const std::string_view digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    if (!IsDigits(digits)) return std::nullopt;
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const std::int64_t value = text[0] == '-' ? -magnitude : magnitude;
    if (value < std::numeric_limits<HRESULT>::min() || value > std::numeric_limits<HRESULT>::max())
        return std::nullopt;
    return static_cast<HRESULT>(value);
}

// Empty when the entry is well formed.
std::string ParseEntry(std::string_view entry, FaultRule& rule)
{
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return "missing '='";
    std::string_view target = entry.substr(0, equals);
    rule.call = 0;
    if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) {
        const auto call = ParseCallNumber(target.substr(hash + 1));
        if (!call) return "bad call number";
        rule.call = *call;
        target = target.substr(0, hash);
    }
    const auto operation = OperationNamed(target);
    if (!operation) return "unknown operation";
    rule.operation = *operation;
    const auto result = ParseHresult(entry.substr(equals + 1));
    if (!result) return "bad HRESULT";
    // A fault is a call that did not do its work, and real COM never answers
    // success for that: the program rightly uses what a success hands back.
    if (SUCCEEDED(*result)) return "not a failure code";
    rule.result = *result;
    return {};
}

// The faults in effect. Calls are counted per operation with atomics; the
// list itself changes only at start-up (and between unit tests).
std::mutex rulesMutex;
std::vector<FaultRule> activeRules;
std::atomic<bool> anyRules{false};
// Calls are counted with no fault list too while a count file is asked for.
std::atomic<bool> counting{false};
std::array<std::atomic<std::uint64_t>, OperationCount> callCounts{};

}  // namespace

std::string_view FaultOperationName(FaultOperation operation)
{
    for (const auto& [candidate, text] : OperationNames)
        if (candidate == operation) return text;
    return {};
}

FaultList ParseFaultList(std::string_view text)
{
    FaultList list;
    if (text.empty()) return list;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view entry =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // ReadFile entries fail the program's own file reads
        // (platform/ReadFaults.h), which checks their form.
        if (entry.substr(0, entry.find_first_of("@#=")) == "ReadFile") {
            if (comma == std::string_view::npos) break;
            start = comma + 1;
            continue;
        }
        FaultRule rule{};
        std::string problem = entry.empty() ? std::string("empty entry") : ParseEntry(entry, rule);
        if (!problem.empty()) {
            return FaultList{{}, std::string(entry), std::move(problem)};
        }
        list.rules.push_back(rule);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return list;
}

void SetActiveFaults(std::vector<FaultRule> rules)
{
    std::lock_guard lock(rulesMutex);
    activeRules = std::move(rules);
    for (auto& count : callCounts) count.store(0);
    anyRules.store(!activeRules.empty() || counting.load());
}

std::optional<HRESULT> InjectedFault(FaultOperation operation)
{
    // Without a fault list, calls need not even be counted.
    if (!anyRules.load(std::memory_order_acquire)) return std::nullopt;
    const std::uint64_t call = callCounts[static_cast<std::size_t>(operation)].fetch_add(1) + 1;
    std::lock_guard lock(rulesMutex);
    for (const FaultRule& rule : activeRules)
        if (rule.operation == operation && (rule.call == 0 || rule.call == call)) return rule.result;
    return std::nullopt;
}

// The file VEK_FIREWALL_CALL_COUNT_FILE names, written as the process ends.
// Local, so that it is made when first asked for: the faults are loaded while
// other files' statics are made.
std::string& CountFile()
{
    static std::string path;
    return path;
}

void WriteCallCounts()
{
    std::FILE* file = std::fopen(CountFile().c_str(), "w");
    if (file == nullptr) return;
    std::uint64_t total = 0;
    for (const auto& count : callCounts) total += count.load();
    std::fprintf(file, "calls %llu\n", static_cast<unsigned long long>(total));
    for (std::size_t op = 0; op < OperationCount; ++op)
        if (const std::uint64_t n = callCounts[op].load(); n != 0)
            std::fprintf(file, "%s %llu\n", std::string(FaultOperationName(static_cast<FaultOperation>(op))).c_str(),
                         static_cast<unsigned long long>(n));
    std::fclose(file);
}

void LoadFaultsFromEnvironment()
{
    if (const char* path = std::getenv("VEK_FIREWALL_CALL_COUNT_FILE"); path != nullptr && *path != '\0') {
        CountFile() = path;
        counting.store(true);
        anyRules.store(true);
        std::atexit(WriteCallCounts);
    }
    const char* text = std::getenv("VEK_FIREWALL_FAULTS");
    if (text == nullptr) return;
    FaultList list = ParseFaultList(text);
    if (!list.ok()) {
        // May run before main, before the iostreams exist; C's stderr is
        // there from the start. _Exit runs no clean-up, so flush it first.
        const std::string line = "vek-firewall stand-in: bad VEK_FIREWALL_FAULTS entry \"" + list.badEntry +
                                 "\": " + list.problem + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        std::_Exit(2);
    }
    SetActiveFaults(std::move(list.rules));
}

#include "platform/ReadFaults.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

constexpr std::string_view Operation = "ReadFile";

template <typename Number>
bool ParseDecimal(std::string_view text, Number& value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Empty when the entry, one of ReadFile, is well formed.
std::string ParseEntry(std::string_view entry, ReadFault& fault)
{
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return "missing '='";
    const std::string_view target = entry.substr(0, equals);
    if (target.size() <= Operation.size() || target[Operation.size()] != '@')
        return "a read fault names its byte: ReadFile@OFFSET=CODE";
    if (!ParseDecimal(target.substr(Operation.size() + 1), fault.offset)) return "bad offset";
    if (!ParseDecimal(entry.substr(equals + 1), fault.error) || fault.error == 0) return "bad error code";
    return {};
}

std::mutex faultsMutex;
std::vector<ReadFault> activeFaults;
std::atomic<bool> anyFaults{false};
std::function<void(std::uint64_t)> beforeRead;
std::atomic<bool> anyHook{false};

void LoadFromEnvironment()
{
    const char* text = std::getenv("VEK_FIREWALL_FAULTS");
    if (text == nullptr) return;
    std::string problem;
    std::vector<ReadFault> faults = ParseReadFaults(text, problem);
    if (!problem.empty()) {
        // Runs before main, before the iostreams may exist.
        const std::string line = "vek-firewall: bad VEK_FIREWALL_FAULTS entry: " + problem + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        std::_Exit(2);
    }
    SetReadFaults(std::move(faults));
}

[[maybe_unused]] const bool loaded = (LoadFromEnvironment(), true);

}  // namespace

std::vector<ReadFault> ParseReadFaults(std::string_view list, std::string& problem)
{
    std::vector<ReadFault> faults;
    problem.clear();
    for (std::size_t start = 0; start <= list.size() && !list.empty();) {
        const std::size_t comma = list.find(',', start);
        const std::string_view entry =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::string_view target = entry.substr(0, entry.find_first_of("@#="));
        if (target == Operation) {
            ReadFault fault{};
            if (std::string why = ParseEntry(entry, fault); !why.empty()) {
                std::string quoted(entry);
                quoted.insert(quoted.begin(), '"');
                quoted += "\": ";
                quoted += why;
                problem = std::move(quoted);
                return {};
            }
            faults.push_back(fault);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return faults;
}

void SetReadFaults(std::vector<ReadFault> faults)
{
    std::lock_guard lock(faultsMutex);
    activeFaults = std::move(faults);
    anyFaults.store(!activeFaults.empty(), std::memory_order_release);
}

ReadCut ReadFaultIn(std::uint64_t offset, std::size_t count) noexcept
{
    ReadCut cut{count, 0};
    if (!anyFaults.load(std::memory_order_acquire) || count == 0) return cut;
    std::lock_guard lock(faultsMutex);
    for (const ReadFault& fault : activeFaults) {
        if (fault.offset < offset || fault.offset - offset >= cut.count) continue;
        cut.count = static_cast<std::size_t>(fault.offset - offset);
        cut.error = cut.count == 0 ? fault.error : 0;
    }
    return cut;
}

void SetBeforeRead(std::function<void(std::uint64_t offset)> hook)
{
    anyHook.store(false, std::memory_order_release);
    beforeRead = std::move(hook);
    anyHook.store(static_cast<bool>(beforeRead), std::memory_order_release);
}

void CallBeforeRead(std::uint64_t offset) noexcept
{
    if (!anyHook.load(std::memory_order_acquire)) return;
    try {
        beforeRead(offset);
    } catch (...) {
        // A test's hook that throws changes nothing of the read.
    }
}

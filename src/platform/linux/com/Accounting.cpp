#include "platform/linux/com/Accounting.h"

#include "standin/ObjectCount.h"

#include <unistd.h>

#include <atomic>

namespace {

// Constant-initialised, so objects made by other translation units' static
// initialisers are counted whatever the initialisation order.
std::atomic<long> liveStrings{0};

// Reports at exit. Being constructed during static initialisation, it is
// destroyed after everything made later (function statics, objects released
// by main), so what it sees alive was really never released.
struct ExitReporter {
    ~ExitReporter()
    {
        const std::string line = LeakReport(LiveObjects(), LiveStrings());
        // write(2) rather than stdio: the streams may already be torn down.
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t written = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
    }
};
ExitReporter exitReporter;

}  // namespace

void CountStringAllocated() noexcept { liveStrings.fetch_add(1, std::memory_order_relaxed); }
void CountStringFreed() noexcept { liveStrings.fetch_sub(1, std::memory_order_relaxed); }

long LiveStrings() noexcept { return liveStrings.load(std::memory_order_relaxed); }

std::string LeakReport(long comObjects, long strings)
{
    if (comObjects == 0 && strings == 0) return {};
    return "vek-firewall stand-in: " + std::to_string(comObjects) + " COM objects and " + std::to_string(strings) +
           " strings still alive at exit\n";
}

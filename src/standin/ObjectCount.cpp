#include "standin/ObjectCount.h"

#include <atomic>

namespace {

// Constant-initialised, so objects made by other translation units' static
// initialisers are counted whatever the initialisation order.
std::atomic<long> liveObjects{0};

}  // namespace

void CountObjectCreated() noexcept { liveObjects.fetch_add(1, std::memory_order_relaxed); }
void CountObjectDestroyed() noexcept { liveObjects.fetch_sub(1, std::memory_order_relaxed); }
long LiveObjects() noexcept { return liveObjects.load(std::memory_order_relaxed); }

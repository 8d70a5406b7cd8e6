#include "platform/MemoryBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

// Anonymous memory of our own rather than the C library's: mremap grows a
// block by moving its page tables, never its bytes. A large block is whole
// huge pages (2 MiB), but it does not ask for them (MADV_HUGEPAGE): with that
// advice the kernel may compact memory before it hands them out, and on a
// machine whose memory was fragmented one read of a 1M-line file took 11x.

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

// size rounded up to a whole number of units (a power of two); 0 when that
// does not fit, as the sum then wraps around to less than one unit.
std::size_t RoundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) & ~(unit - 1); }

std::size_t MappedSize(std::size_t size)
{
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return RoundUp(size, size >= HugePage ? HugePage : page);
}

}  // namespace

bool MemoryBlock::Grow(std::size_t size) noexcept
{
    const MemorySpan old = block_.get();
    if (size <= old.size) return true;
    const std::size_t mapped = MappedSize(size);
    if (mapped == 0) return false;
    void* const block = old.data == nullptr
                            ? mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                            : mremap(old.data, old.size, mapped, MREMAP_MAYMOVE);
    if (block == MAP_FAILED) return false;
    // The old mapping, if any, is now the new one's.
    static_cast<void>(block_.release());
    block_.reset({block, mapped});
    return true;
}

void FreeMemory(MemorySpan span) noexcept { munmap(span.data, span.size); }

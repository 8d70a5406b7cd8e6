#include "platform/MemoryBlock.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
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

// Giving back a large block's pages is most of what freeing it costs (about
// 0.1 ms a megabyte here), and munmap does it on one thread. So a large
// block's pages are dropped first (MADV_DONTNEED) by a few threads at once,
// each on its own stretch, which the kernel lets run side by side; munmap
// then has nothing left to give back. A thread that cannot be started leaves
// its stretch to the calling one.
void FreeMemory(MemorySpan span) noexcept
{
    constexpr std::size_t Stretch = std::size_t{32} << 20;
    constexpr unsigned MostThreads = 8;
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        {MostThreads, std::max(1u, std::thread::hardware_concurrency()), span.size / Stretch}));
    if (threads > 1) {
        ShareOneHeap();
        char* const base = static_cast<char*>(span.data);
        const std::size_t piece = RoundUp(span.size / threads, HugePage);
        auto drop = [&](unsigned index) {
            const std::size_t from = std::min(span.size, piece * index);
            const std::size_t to = index + 1 == threads ? span.size : std::min(span.size, piece * (index + 1));
            if (to > from) madvise(base + from, to - from, MADV_DONTNEED);
        };
        std::thread helpers[MostThreads];
        unsigned started = 1;
        try {
            for (; started < threads; ++started) helpers[started] = std::thread(drop, started);
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        drop(0);
        for (unsigned index = started; index < threads; ++index) drop(index);
        for (unsigned index = 1; index < started; ++index) helpers[index].join();
    }
    munmap(span.data, span.size);
}

void ShareOneHeap() noexcept { mallopt(M_ARENA_MAX, 1); }

#include "platform/MemoryBlock.h"

#include <cstdlib>

// The C library's heap. Windows gives huge pages only to a process that holds
// the right to lock pages in memory, which an administrator's console lacks
// by default.

bool MemoryBlock::Grow(std::size_t size) noexcept
{
    const MemorySpan old = block_.get();
    if (size <= old.size) return true;
    void* const block = std::realloc(old.data, size);
    if (block == nullptr) return false;
    // The old memory, if any, is now the new block's.
    static_cast<void>(block_.release());
    block_.reset({block, size});
    return true;
}

void FreeMemory(MemorySpan span) noexcept { std::free(span.data); }

// The process's heap is one for all its threads already.
void ShareOneHeap() noexcept {}

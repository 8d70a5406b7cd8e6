#include "platform/MemoryBlock.h"

#include <cstdlib>
#include <utility>

// The C library's heap. Windows gives huge pages only to a process that holds
// the right to lock pages in memory, which an administrator's console lacks
// by default.

bool MemoryBlock::Grow(std::size_t size) noexcept
{
    if (size <= size_) return true;
    void* const block = std::realloc(data_, size);
    if (block == nullptr) return false;
    data_ = block;
    size_ = size;
    return true;
}

void MemoryBlock::Free() noexcept
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

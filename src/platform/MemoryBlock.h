#pragma once
#include <cstddef>

#include "platform/Owner.h"

// Memory as the platform gave it: where it is and how large.
struct MemorySpan {
    void* data = nullptr;
    std::size_t size = 0;
    bool operator==(const MemorySpan&) const = default;
};
// The platform's part: giving the memory back (Grow is the other).
void FreeMemory(MemorySpan span) noexcept;

// Before threads that allocate next to nothing are started: lets them share
// the process's heap. Where the C library gives each new thread a heap of
// its own (glibc: 64 MiB of address space each, made at a thread's first
// allocation or free, as starting a std::thread is), eight reading threads
// would otherwise hold half a gigabyte of it. Never throws.
void ShareOneHeap() noexcept;

// Memory for a large array that grows while a file is read. Where the
// platform can, it grows without copying what it holds. Its bytes start out
// unspecified. Freed when the object ends.
class MemoryBlock {
public:
    void* data() const noexcept { return block_.get().data; }
    // How many bytes may be used: at least what was asked for, and no fewer
    // than before.
    std::size_t size() const noexcept { return block_.get().size; }

    // Makes the block at least `size` bytes, keeping its bytes; it may move.
    // False when memory runs out: the block is then as it was.
    bool Grow(std::size_t size) noexcept;

private:
    Owner<MemorySpan, decltype(&FreeMemory), FreeMemory> block_;
};

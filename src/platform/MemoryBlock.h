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

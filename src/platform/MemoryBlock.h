#pragma once
#include <cstddef>

// Memory for a large array that grows while a file is read. Where the
// platform can, its pages are cheap to touch (a large block is given huge
// pages) and it grows without copying what it holds. Its bytes start out
// unspecified. Freed when the object ends.
class MemoryBlock {
public:
    MemoryBlock() noexcept = default;
    ~MemoryBlock();
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;

    void* data() const noexcept { return data_; }
    // How many bytes may be used: at least what was asked for, and no fewer
    // than before.
    std::size_t size() const noexcept { return size_; }

    // Makes the block at least `size` bytes, keeping its bytes; it may move.
    // False when memory runs out: the block is then as it was.
    bool Grow(std::size_t size) noexcept;

private:
    void Free() noexcept;

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

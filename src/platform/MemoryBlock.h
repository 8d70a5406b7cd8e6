#pragma once
#include <cstddef>
#include <utility>

// Memory for a large array that grows while a file is read. Where the
// platform can, its pages are cheap to touch (a large block is given huge
// pages) and it grows without copying what it holds. Its bytes start out
// unspecified. Freed when the object ends.
class MemoryBlock {
public:
    MemoryBlock() noexcept = default;
    ~MemoryBlock() { Free(); }
    MemoryBlock(MemoryBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    MemoryBlock& operator=(MemoryBlock&& other) noexcept
    {
        if (this != &other) {
            Free();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    void* data() const noexcept { return data_; }
    // How many bytes may be used: at least what was asked for, and no fewer
    // than before.
    std::size_t size() const noexcept { return size_; }

    // Makes the block at least `size` bytes, keeping its bytes; it may move.
    // False when memory runs out: the block is then as it was.
    bool Grow(std::size_t size) noexcept;

private:
    // The platform's part: giving the memory back (Grow is the other).
    void Free() noexcept;

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

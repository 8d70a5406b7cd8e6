#pragma once
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/MemoryBlock.h"

// An array of plain values that only grows, in a MemoryBlock: where the
// platform can, a large array is cheap to touch and grows without a copy of
// what it holds, so reading a file of unknown length costs no copy of what
// was read before.
template <class T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() noexcept = default;
    GrowingArray(GrowingArray&& other) noexcept
        : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0))
    {
    }
    GrowingArray& operator=(GrowingArray&& other) noexcept
    {
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const T* data() const noexcept { return static_cast<const T*>(block_.data()); }
    T* data() noexcept { return static_cast<T*>(block_.data()); }
    const T& operator[](std::size_t index) const noexcept { return data()[index]; }

    // Makes room for at least `extra` more values after the last one.
    // Throws std::bad_alloc when memory runs out; the array is then unchanged.
    void Reserve(std::size_t extra)
    {
        const std::size_t capacity = block_.size() / sizeof(T);
        if (extra <= capacity - size_) return;
        constexpr std::size_t Most = std::numeric_limits<std::size_t>::max() / sizeof(T);
        if (extra > Most - size_) throw std::bad_alloc();
        const std::size_t needed = size_ + extra;
        const std::size_t doubled = capacity > Most / 2 ? Most : capacity * 2;
        if (!block_.Grow((needed > doubled ? needed : doubled) * sizeof(T))) throw std::bad_alloc();
    }

    // How many values fit after the last one without growing.
    std::size_t Room() const noexcept { return block_.size() / sizeof(T) - size_; }

    // The room after the last value, for writing values in place; Commit then
    // counts them in.
    T* Spare() noexcept { return data() + size_; }
    void Commit(std::size_t count) noexcept { size_ += count; }

    // Keeps the first `size` values (no more than there are); the room
    // after them stays.
    void Truncate(std::size_t size) noexcept { size_ = size < size_ ? size : size_; }

private:
    MemoryBlock block_;
    std::size_t size_ = 0;
};

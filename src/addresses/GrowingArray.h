#pragma once
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// An array of plain values that only grows, in memory from std::malloc. It
// grows with std::realloc, which moves a large block's pages instead of
// copying them where the C library can (glibc on Linux does), so reading a
// file of unknown length costs no copy of what was read before.
template <class T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() noexcept = default;
    GrowingArray(GrowingArray&& other) noexcept
        : data_(std::move(other.data_)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }
    GrowingArray& operator=(GrowingArray&& other) noexcept
    {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const T* data() const noexcept { return data_.get(); }
    T* data() noexcept { return data_.get(); }
    const T& operator[](std::size_t index) const noexcept { return data_.get()[index]; }

    // Makes room for at least `extra` more values after the last one.
    // Throws std::bad_alloc when memory runs out; the array is then unchanged.
    void Reserve(std::size_t extra)
    {
        if (extra <= capacity_ - size_) return;
        constexpr std::size_t Most = std::numeric_limits<std::size_t>::max() / sizeof(T);
        if (extra > Most - size_) throw std::bad_alloc();
        const std::size_t needed = size_ + extra;
        const std::size_t doubled = capacity_ > Most / 2 ? Most : capacity_ * 2;
        const std::size_t capacity = needed > doubled ? needed : doubled;
        void* grown = std::realloc(data_.get(), capacity * sizeof(T));
        if (grown == nullptr) throw std::bad_alloc();
        static_cast<void>(data_.release());
        data_.reset(static_cast<T*>(grown));
        capacity_ = capacity;
    }

    // The room after the last value, for writing values in place; Commit then
    // counts them in.
    T* Spare() noexcept { return data_.get() + size_; }
    void Commit(std::size_t count) noexcept { size_ += count; }

private:
    struct Free {
        void operator()(T* block) const noexcept { std::free(block); }
    };

    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

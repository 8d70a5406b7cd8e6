#pragma once
// One owner for everything the program obtains and must give back: a handle,
// a pointer, a connection, or a struct that one function sets up and another
// clears. An owner gives its resource back exactly once: when it ends, when
// it is reset or when another is moved into it. It moves and never copies.
//
// An owner is an alias that names the function giving the resource back,
// and, where the resource's "nothing held" is not zero, that value:
//
//   using KernelHandle = Owner<HANDLE, decltype(&CloseHandle), CloseHandle>;
//   using Descriptor = Owner<int, decltype(&::close), ::close, EmptyIs<-1>>;
//   using Variant = StructOwner<VARIANT, decltype(&VariantClear), VariantClear,
//                               decltype(&VariantInit), VariantInit>;

#include <type_traits>
#include <utility>

// "Nothing held" is the type's zero: a null pointer, 0, false.
template <class T>
struct EmptyIsZero {
    static constexpr T value() noexcept { return T{}; }
};

// "Nothing held" is the constant given, such as -1 for a descriptor.
template <auto Empty>
struct EmptyIs {
    static constexpr auto value() noexcept { return Empty; }
};

template <class T, class CloseFunction, CloseFunction Close, class Empty = EmptyIsZero<T>>
class Owner {
public:
    Owner() noexcept = default;
    // Takes over a resource that the caller holds.
    explicit Owner(T adopted) noexcept : value_(adopted) {}
    Owner(Owner&& other) noexcept : value_(other.release()) {}
    Owner& operator=(Owner&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Empty::value(); }
    T operator->() const noexcept
        requires std::is_pointer_v<T>
    {
        return value_;
    }

    // Gives back what is held, then the address for an out parameter.
    T* put() noexcept
    {
        reset();
        return &value_;
    }
    void** put_void() noexcept
        requires std::is_pointer_v<T>
    {
        return reinterpret_cast<void**>(put());
    }

    // Gives back what is held and holds value instead.
    void reset(T value = Empty::value()) noexcept
    {
        const T old = std::exchange(value_, value);
        if (old != Empty::value()) static_cast<void>(Close(old));
    }

    // Hands the resource to the caller, who gives it back from now on.
    [[nodiscard]] T release() noexcept { return std::exchange(value_, Empty::value()); }

private:
    T value_ = Empty::value();
};

// A struct that Init sets up and Close clears, held in place: the owner is the
// struct, so its members are read directly and its address is get(). Close
// runs once at the end; reset() clears it for another use.
template <class S, class CloseFunction, CloseFunction Close, class InitFunction, InitFunction Init>
class StructOwner : public S {
public:
    StructOwner() noexcept { Init(get()); }
    StructOwner(const StructOwner&) = delete;
    StructOwner& operator=(const StructOwner&) = delete;
    ~StructOwner() { static_cast<void>(Close(get())); }

    S* get() noexcept { return static_cast<S*>(this); }

    void reset() noexcept
    {
        static_cast<void>(Close(get()));
        Init(get());
    }
};

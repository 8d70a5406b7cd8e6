#pragma once
// Owners for COM references, automation strings, variants and the apartment.
// Each releases what it holds exactly once, in its destructor or reset(), so
// the logic never calls Release, SysFreeString, VariantClear or CoUninitialize.

#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/Com.h"

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    // Takes over a reference that the caller owns.
    explicit ComPtr(T* adopted) noexcept : pointer_(adopted) {}
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // Releases what is held, then gives the address for an out parameter.
    T** put() noexcept
    {
        reset();
        return &pointer_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    void reset() noexcept
    {
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }

    // QueryInterface for U into out; returns the call's result.
    template <class U>
    HRESULT queryInterface(ComPtr<U>& out) const
    {
        return pointer_->QueryInterface(IidOf<U>(), out.put_void());
    }

private:
    T* pointer_ = nullptr;
};

class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(BSTR adopted) noexcept : text_(adopted) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept
    {
        if (this != &other) {
            reset();
            text_ = std::exchange(other.text_, nullptr);
        }
        return *this;
    }
    ~Bstr() { reset(); }

    BSTR get() const noexcept { return text_; }
    BSTR* put() noexcept
    {
        reset();
        return &text_;
    }
    void reset() noexcept
    {
        if (text_ != nullptr) SysFreeString(std::exchange(text_, nullptr));
    }

private:
    BSTR text_ = nullptr;
};

// An automation string holding the whole of text, embedded NULs included. When
// it cannot be made (memory exhausted), reports "SysAllocString失败: " with
// E_OUTOFMEMORY and throws FirewallException.
Bstr MakeBstr(std::wstring_view text);

// An automation string of `length` characters, for the caller to fill in
// place. A length of 2^31 characters or more is refused, never cut; it and
// memory running out are reported as "SysAllocString失败: " with
// E_OUTOFMEMORY and thrown as FirewallException.
Bstr AllocateBstr(std::size_t length);

class Variant {
public:
    Variant() noexcept { VariantInit(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&value_); }

    VARIANT* get() noexcept { return &value_; }
    const VARIANT& operator*() const noexcept { return value_; }
    void clear() noexcept { VariantClear(&value_); }

private:
    VARIANT value_;
};

// COM on this thread: CoUninitialize only after a CoInitializeEx that succeeded.
class ComApartment {
public:
    ComApartment() noexcept = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() { reset(); }

    HRESULT Start(DWORD mode) noexcept
    {
        HRESULT result = CoInitializeEx(nullptr, mode);
        started_ = SUCCEEDED(result);
        return result;
    }
    void reset() noexcept
    {
        if (started_) {
            started_ = false;
            CoUninitialize();
        }
    }

private:
    bool started_ = false;
};

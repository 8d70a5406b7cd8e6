#pragma once
// Owners for COM references, automation strings, variants and the apartment.
// Each releases what it holds exactly once, so the logic never calls Release,
// SysFreeString, VariantClear or CoUninitialize.

#include <cstddef>
#include <string_view>

#include "firewall/FirewallException.h"
#include "platform/Com.h"
#include "platform/Owner.h"

template <class T>
void ReleaseReference(T* object) noexcept
{
    object->Release();
}

// A COM reference; query<U>() gives an owner of the object's interface U.
template <class T>
using ComPtr = Owner<T*, decltype(&ReleaseReference<T>), ReleaseReference<T>>;

// The object's interface U in out (empty when refused); gives the call's result.
template <class T, class U>
HRESULT QueryInto(T* object, ComPtr<U>& out)
{
    return object->QueryInterface(IidOf<U>(), out.put_void());
}

// The object's interface U. A refusal is reported as
// "QueryInterface失败: <code>" and throws FirewallException.
template <class U, class T>
ComPtr<U> QueryOwned(T* object)
{
    ComPtr<U> queried;
    ThrowIfFailed(QueryInto(object, queried), "QueryInterface");
    return queried;
}

using Bstr = Owner<BSTR, decltype(&SysFreeString), SysFreeString>;

// An automation string holding the whole of text, embedded NULs included. When
// it cannot be made (memory exhausted), reports "SysAllocString失败: " with
// E_OUTOFMEMORY and throws FirewallException. Throws TextTooLong
// (platform/AnsiText.h) beyond MostConvertedText characters.
Bstr MakeBstr(std::wstring_view text);

// An automation string of `length` characters, for the caller to fill in
// place. Memory running out is reported as for MakeBstr; beyond
// MostConvertedText characters it throws TextTooLong, never cutting.
Bstr AllocateBstr(std::size_t length);

using Variant = StructOwner<VARIANT, decltype(&VariantClear), VariantClear, decltype(&VariantInit), VariantInit>;

// COM on this thread. The owner holds whether CoInitializeEx succeeded and
// calls CoUninitialize only then.
inline void EndApartment(bool) noexcept { CoUninitialize(); }
using ComApartment = Owner<bool, decltype(&EndApartment), EndApartment>;

// Starts COM on this thread, giving CoInitializeEx's result in result; the
// owner is empty when it failed.
inline ComApartment StartApartment(DWORD mode, HRESULT& result) noexcept
{
    result = CoInitializeEx(nullptr, mode);
    return ComApartment(SUCCEEDED(result));
}

// Starts COM on this thread; a failure is reported as "CoInitializeEx失败:
// <code>" and throws FirewallException.
ComApartment StartApartment(DWORD mode);
